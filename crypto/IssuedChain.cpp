#include "crypto/IssuedChain.h"

#include "common/OpenSslPtr.h"
#include "crypto/QCertificate.h"
#include "crypto/QOpenSSL.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"

#include <openssl/err.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>
#include <vector>

namespace {

using Asn1TimePtr = std::unique_ptr<ASN1_TIME, OpenSslDeleter>;

X509Ptr certificateOf(const QByteArray& der)
{
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, der.size()));
}

QByteArray derOf(X509* certificate)
{
    QByteArray der(i2d_X509(certificate, nullptr), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &out);
    return der;
}

// What names a CA certificate in a message: its common name (else its e-mail address), else its
// whole subject.
QString nameOf(X509* certificate)
{
    const QString label = QCertificate::subjectLabelOf(certificate);
    if (!label.isEmpty()) {
        return label;
    }
    const BioPtr text(BIO_new(BIO_s_mem()));
    if (!text || X509_NAME_print_ex(text.get(), X509_get_subject_name(certificate), 0,
                                    XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(text.get(), &data);
    return QString::fromUtf8(data, static_cast<int>(size));
}

bool selfSigned(X509* certificate)
{
    return X509_self_signed(certificate, 1) == 1;
}

// The seconds from `now` to `time` (negative when it lies before); false when `time` cannot be read.
bool secondsFrom(std::time_t now, const ASN1_TIME* time, long* seconds)
{
    const Asn1TimePtr start(ASN1_TIME_set(nullptr, now));
    int days = 0;
    int rest = 0;
    if (!start || time == nullptr || ASN1_TIME_diff(&days, &rest, start.get(), time) != 1) {
        return false;
    }
    *seconds = days * 24L * 60 * 60 + rest;
    return true;
}

// Whether `subject` names, by its authority key identifier, the key of `issuer` (its subject key
// identifier) as the one it was signed with.
bool namesKeyOf(X509* subject, X509* issuer)
{
    const ASN1_OCTET_STRING* named = X509_get0_authority_key_id(subject);
    const ASN1_OCTET_STRING* own = X509_get0_subject_key_id(issuer);
    return named != nullptr && own != nullptr && ASN1_OCTET_STRING_cmp(named, own) == 0;
}

// A certificate that may stand in the chain: one that was sent, one the user trusts already, or both.
struct Authority
{
    X509Ptr certificate;
    QByteArray der;
    bool sent = false;
    bool trusted = false;
    bool selfSigned = false;
    // Within its validity at the moment the chain is judged.
    bool valid = false;
    // The authorities that issued it (names and signature), the best first; found when first asked.
    std::vector<int> issuers;
    // The authorities whose key it names as its issuer's (name and key identifiers) but whose
    // signature on it does not verify.
    std::vector<int> spoilt;
    bool issuersKnown = false;
    // A way up that stops here has been kept already (see ChainSearch::stopHere).
    bool stopKept = false;
};

// A way up from the issued certificate through the authorities (indices), its issuer first.
struct Candidate
{
    std::vector<int> path;
    // Ends at a self-signed certificate; otherwise at a CA certificate that was sent (or, for one
    // that fails, at the certificate that makes it fail).
    bool complete = false;
    // Ends at a certificate the user trusts already.
    bool trusted = false;
    // Holds a certificate that was sent.
    bool holdsSent = false;
    // Holds a certificate out of its validity, or a signature that does not verify: it can only
    // say why no chain is taken.
    bool fails = false;
};

// Every way up from the issued certificate that the authorities give, each one checked by names
// and signature only: which of them is a valid chain is for the verification to say. Issuers valid
// at the moment of the judgement come first, so the chain of an honest answer is among the first
// tried however many certificates it carries besides. A way up that meets a certificate out of its
// validity, or a signature that does not verify, stops there: it makes no chain.
class ChainSearch
{
public:
    ChainSearch(X509* leaf, std::vector<Authority>& authorities) : m_leaf(leaf), m_authorities(authorities) {}

    // Complete chains first, those that end at a root the user trusts already before the others
    // (a bridge that a server sends to a root of its own is no reason to ask the user about that
    // root), each as found; then the partial ones, the longest first; then the ways up that fail,
    // as found. Empty once a bound is reached.
    std::vector<Candidate> candidates()
    {
        std::vector<int> leafIssuers;
        std::vector<int> leafSpoilt;
        issuersOf(m_leaf, -1, &leafIssuers, &leafSpoilt);
        std::vector<int> path;
        for (const int issuer : leafIssuers) {
            if (m_bound != IssuedChain::Bound::None) {
                break;
            }
            walk(issuer, &path);
        }
        for (const int issuer : leafSpoilt) {
            stopHere({issuer}, issuer);
        }
        if (m_bound != IssuedChain::Bound::None) {
            return {};
        }
        const auto failing =
            std::stable_partition(m_found.begin(), m_found.end(), [](const Candidate& c) { return !c.fails; });
        const auto partial = std::stable_partition(m_found.begin(), failing, [](const Candidate& c) { return c.complete; });
        std::stable_partition(m_found.begin(), partial, [](const Candidate& c) { return c.trusted; });
        std::stable_sort(partial, failing,
                         [](const Candidate& a, const Candidate& b) { return a.path.size() > b.path.size(); });
        return std::move(m_found);
    }

    // The bound the search reached; None when it looked at every way up.
    IssuedChain::Bound bound() const { return m_bound; }

private:
    void walk(int index, std::vector<int>* path)
    {
        path->push_back(index);
        follow(index, path);
        path->pop_back();
    }

    // Follows every way up from the authority at the top of `path`.
    void follow(int index, std::vector<int>* path)
    {
        const Authority& authority = m_authorities[index];
        if (!authority.valid) {
            stopHere(*path, index);
            return;
        }
        if (authority.selfSigned) {
            endWay();
            record(*path, true, false);
            return;
        }
        const std::vector<int> above = issuersAbove(index, *path);
        if (m_bound != IssuedChain::Bound::None) {
            return;
        }
        if (above.empty()) {
            endWay();
        } else if (static_cast<int>(path->size()) >= IssuedChain::MaxChainLength) {
            m_bound = IssuedChain::Bound::ChainLength;
            return;
        }
        for (const int issuer : above) {
            if (isSpoilt(index, issuer)) {
                path->push_back(issuer);
                stopHere(*path, issuer);
                path->pop_back();
                continue;
            }
            walk(issuer, path);
            if (m_bound != IssuedChain::Bound::None) {
                return;
            }
        }
        // A partial chain never ends at a certificate the answer did not carry.
        if (authority.sent && mayEndAt(index, above, *path)) {
            record(*path, false, false);
        }
    }

    // Keeps a way up that fails at the authority `index`, its top, to say why no chain is taken:
    // the first found of those that stop there. It adds nothing to the ways up the search counts.
    void stopHere(const std::vector<int>& path, int index)
    {
        Authority& authority = m_authorities[index];
        if (!authority.stopKept) {
            authority.stopKept = true;
            record(path, authority.selfSigned, true);
        }
    }

    // Whether a partial chain may end at the sent CA certificate `index`, at the top of `path`,
    // below its issuers `above`: not when its signature does not verify with the key of an issuer
    // it names, nor when a CA certificate the server sent above it leads on to an issuer of its
    // own, which makes that CA a part of the chain, whether it is valid or not.
    bool mayEndAt(int index, const std::vector<int>& above, const std::vector<int>& path)
    {
        for (const int issuer : above) {
            if (isSpoilt(index, issuer)) {
                return false;
            }
            if (!m_authorities[issuer].sent || m_authorities[issuer].selfSigned) {
                continue;
            }
            std::vector<int> beyond = path;
            beyond.push_back(issuer);
            const bool leadsOn = !issuersAbove(issuer, beyond).empty();
            if (m_bound != IssuedChain::Bound::None || leadsOn) {
                return false;
            }
        }
        return true;
    }

    bool isSpoilt(int index, int issuer) const
    {
        const std::vector<int>& spoilt = m_authorities[index].spoilt;
        return std::find(spoilt.begin(), spoilt.end(), issuer) != spoilt.end();
    }

    // The issuers of the authority `index` that are not on `path`: those whose signature verifies
    // first, then those whose key it names.
    std::vector<int> issuersAbove(int index, const std::vector<int>& path)
    {
        Authority& authority = m_authorities[index];
        if (!authority.issuersKnown) {
            issuersOf(authority.certificate.get(), index, &authority.issuers, &authority.spoilt);
            authority.issuersKnown = true;
        }
        std::vector<int> above;
        for (const std::vector<int>* list : {&authority.issuers, &authority.spoilt}) {
            std::copy_if(list->begin(), list->end(), std::back_inserter(above),
                         [&path](int issuer) { return std::find(path.begin(), path.end(), issuer) == path.end(); });
        }
        return above;
    }

    void issuersOf(X509* certificate, int self, std::vector<int>* issuers, std::vector<int>* spoilt)
    {
        for (int i = 0; i < static_cast<int>(m_authorities.size()); ++i) {
            X509* issuer = m_authorities[i].certificate.get();
            if (i == self || X509_check_issued(issuer, certificate) != X509_V_OK) {
                continue;
            }
            if (++m_signatureChecks > IssuedChain::MaxSignatureChecks) {
                m_bound = IssuedChain::Bound::SignatureChecks;
                break;
            }
            EVP_PKEY* key = X509_get0_pubkey(issuer);
            const int verified = key != nullptr ? X509_verify(certificate, key) : -1;
            if (verified == 1) {
                issuers->push_back(i);
            } else if (verified == 0 && namesKeyOf(certificate, issuer)) {
                spoilt->push_back(i);
            }
        }
        // An issuer within its validity first; among the others the one that ends last.
        std::stable_sort(issuers->begin(), issuers->end(), [this](int a, int b) {
            const Authority& first = m_authorities[a];
            const Authority& second = m_authorities[b];
            if (first.valid != second.valid) {
                return first.valid;
            }
            return ASN1_TIME_compare(X509_get0_notAfter(first.certificate.get()),
                                     X509_get0_notAfter(second.certificate.get())) > 0;
        });
        ERR_clear_error();
    }

    void record(const std::vector<int>& path, bool complete, bool fails)
    {
        const bool holdsSent =
            std::any_of(path.begin(), path.end(), [this](int i) { return m_authorities[i].sent; });
        m_found.push_back({path, complete, m_authorities[path.back()].trusted, holdsSent, fails});
    }

    // One more way up followed to its end.
    void endWay()
    {
        if (++m_ways > IssuedChain::MaxCandidateChains) {
            m_bound = IssuedChain::Bound::CandidateChains;
        }
    }

    X509* m_leaf;
    std::vector<Authority>& m_authorities;
    std::vector<Candidate> m_found;
    int m_ways = 0;
    int m_signatureChecks = 0;
    IssuedChain::Bound m_bound = IssuedChain::Bound::None;
};

// A CA certificate whose validity starts up to the clock allowance after the moment of the
// judgement counts as valid at it, as the issued certificate does: the CA's maker's clock may be
// ahead of this one.
int allowClockLead(int ok, X509_STORE_CTX* context)
{
    if (ok == 1 || X509_STORE_CTX_get_error(context) != X509_V_ERR_CERT_NOT_YET_VALID) {
        return ok;
    }
    const auto* at = static_cast<const std::time_t*>(X509_STORE_CTX_get_app_data(context));
    X509* certificate = X509_STORE_CTX_get_current_cert(context);
    if (at == nullptr || certificate == nullptr) {
        return ok;
    }
    std::time_t latestStart = *at + IssuedChain::AllowedClockLeadSeconds;
    if (X509_cmp_time(X509_get0_notBefore(certificate), &latestStart) > 0) {
        return ok;
    }
    X509_STORE_CTX_set_error(context, X509_V_OK);
    return 1;
}

// What the verification along one candidate found.
struct Verification
{
    // X509_V_OK, or the verification code that stopped it.
    int error = X509_V_ERR_UNSPECIFIED;
    // The certificate that stopped it had ended before this computer's clock: it has expired, not
    // merely ended before the moment of the judgement.
    bool endedBeforeNow = false;
    // The CA certificate that stopped it, when one did (not the issued certificate): its name, its
    // start and its end.
    QString authorityName;
    QDateTime authorityValidFrom;
    QDateTime authorityValidUntil;
    // The chain above the leaf (DER, the issuer first) when verified.
    QList<QByteArray> chain;
};

// Verifies `leaf` at the time `at` along the candidate alone: anchored at its last certificate
// (the anchor may be a CA that is not a root only for a partial candidate), with the certificates
// below it to link it there.
Verification verifyCandidate(X509* leaf, const std::vector<Authority>& authorities, const Candidate& candidate,
                             std::time_t at, std::time_t now)
{
    Verification verification;
    const X509StorePtr anchors(X509_STORE_new());
    const X509StackPtr links(sk_X509_new_null());
    const X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!anchors || !links || !context) {
        verification.error = X509_V_ERR_OUT_OF_MEM;
        return verification;
    }
    if (X509_STORE_add_cert(anchors.get(), authorities[candidate.path.back()].certificate.get()) != 1) {
        return verification;
    }
    for (std::size_t i = 0; i + 1 < candidate.path.size(); ++i) {
        X509* certificate = authorities[candidate.path[i]].certificate.get();
        if (X509_up_ref(certificate) == 1 && sk_X509_push(links.get(), certificate) <= 0) {
            X509_free(certificate);
        }
    }
    if (X509_STORE_CTX_init(context.get(), anchors.get(), leaf, links.get()) != 1) {
        return verification;
    }
    X509_STORE_CTX_set_time(context.get(), 0, at);
    X509_STORE_CTX_set_app_data(context.get(), &at);
    X509_STORE_CTX_set_verify_cb(context.get(), allowClockLead);
    if (!candidate.complete) {
        X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_PARTIAL_CHAIN);
    }
    if (X509_verify_cert(context.get()) != 1) {
        const int error = X509_STORE_CTX_get_error(context.get());
        // A failed run must never read as success.
        verification.error = error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
        X509* stopped = X509_STORE_CTX_get_current_cert(context.get());
        verification.endedBeforeNow =
            stopped != nullptr && X509_cmp_time(X509_get0_notAfter(stopped), &now) < 0;
        if (stopped != nullptr && X509_STORE_CTX_get_error_depth(context.get()) > 0) {
            verification.authorityName = nameOf(stopped);
            verification.authorityValidFrom = QOpenSSL::ASNGetDateTime(X509_get0_notBefore(stopped));
            verification.authorityValidUntil = QOpenSSL::ASNGetDateTime(X509_get0_notAfter(stopped));
        }
        return verification;
    }
    verification.error = X509_V_OK;
    const STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
    for (int i = 1; i < sk_X509_num(built); ++i) {
        verification.chain.append(derOf(sk_X509_value(built, i)));
    }
    return verification;
}

// The authorities a chain may take: what was sent (what does not parse is passed over) and the roots
// the user trusts, each certificate once.
std::vector<Authority> authoritiesOf(const QList<QByteArray>& sent, const QList<QByteArray>& trustedRoots,
                                     const QByteArray& leafDer, std::time_t at)
{
    std::vector<Authority> authorities;
    const auto add = [&](const QByteArray& der, bool fromServer) {
        X509Ptr certificate = certificateOf(der);
        if (!certificate) {
            return;
        }
        const QByteArray own = derOf(certificate.get());
        if (own == leafDer) {
            return;
        }
        const auto known = std::find_if(authorities.begin(), authorities.end(),
                                        [&own](const Authority& authority) { return authority.der == own; });
        if (known != authorities.end()) {
            (fromServer ? known->sent : known->trusted) = true;
            return;
        }
        Authority authority;
        authority.selfSigned = selfSigned(certificate.get());
        std::time_t latestStart = at + IssuedChain::AllowedClockLeadSeconds;
        authority.valid = X509_cmp_time(X509_get0_notBefore(certificate.get()), &latestStart) <= 0 &&
                          X509_cmp_time(X509_get0_notAfter(certificate.get()), &at) >= 0;
        authority.certificate = std::move(certificate);
        authority.der = own;
        (fromServer ? authority.sent : authority.trusted) = true;
        authorities.push_back(std::move(authority));
    };
    for (const QByteArray& der : sent) {
        add(der, true);
    }
    for (const QByteArray& der : trustedRoots) {
        add(der, false);
    }
    ERR_clear_error();
    return authorities;
}

// A bound of the search as the log names it.
QString boundText(IssuedChain::Bound bound)
{
    switch (bound) {
    case IssuedChain::Bound::ChainLength:
        return QStringLiteral("%1 CA certificates in one chain").arg(IssuedChain::MaxChainLength);
    case IssuedChain::Bound::CandidateChains:
        return QStringLiteral("%1 candidate chains").arg(IssuedChain::MaxCandidateChains);
    case IssuedChain::Bound::SignatureChecks:
        return QStringLiteral("%1 signature checks").arg(IssuedChain::MaxSignatureChecks);
    case IssuedChain::Bound::None:
        break;
    }
    return {};
}

IssuedChain::Result refusal(IssuedChain::Verdict verdict, std::uint32_t code)
{
    ERR_clear_error();
    IssuedChain::Result result;
    result.verdict = verdict;
    result.code = code;
    return result;
}

} // namespace

IssuedChain::Result IssuedChain::build(const QByteArray& endUser, const QList<QByteArray>& sent,
                                       const QList<QByteArray>& trustedRoots)
{
    const X509Ptr leaf = certificateOf(endUser);
    const std::time_t now = std::time(nullptr);
    long startsIn = 0;
    long endsIn = 0;
    if (!leaf || !secondsFrom(now, X509_get0_notBefore(leaf.get()), &startsIn) ||
        !secondsFrom(now, X509_get0_notAfter(leaf.get()), &endsIn)) {
        return refusal(Verdict::Unreadable, NothingToProcess);
    }
    if ((X509_get_extension_flags(leaf.get()) & EXFLAG_CA) != 0) {
        LOG_WARN << "The issued certificate is a CA certificate.";
        return refusal(Verdict::IsAuthority, X509_V_ERR_INVALID_CA);
    }
    if (startsIn > endsIn) {
        LOG_WARN << "The issued certificate's validity starts after it ends.";
        return refusal(Verdict::NeverValid, X509_V_ERR_CERT_HAS_EXPIRED);
    }
    if (endsIn < 0) {
        LOG_WARN << "The issued certificate has expired.";
        return refusal(Verdict::Expired, X509_V_ERR_CERT_HAS_EXPIRED);
    }
    // The chain is judged at the moment the certificate starts: a start slightly ahead of this
    // clock is the server's clock, a later one the certificate's own.
    const std::time_t at = now + std::max(0L, startsIn);
    Result result;
    result.verdict = Verdict::Chained;
    if (startsIn > AllowedClockLeadSeconds) {
        LOG_INFO << "The issued certificate becomes valid in " << startsIn << " s.";
        result.validFrom = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(at), Qt::UTC);
    }

    const QByteArray leafDer = derOf(leaf.get());
    std::vector<Authority> authorities = authoritiesOf(sent, trustedRoots, leafDer, at);
    if (std::none_of(authorities.begin(), authorities.end(), [](const Authority& a) { return a.sent; })) {
        return result;
    }
    ChainSearch search(leaf.get(), authorities);
    const std::vector<Candidate> candidates = search.candidates();
    // A search cut short may have missed the chain whose CA certificate is out of its validity: what
    // it found says nothing about the answer.
    if (search.bound() != Bound::None) {
        LOG_WARN << "The search for the issued certificate's chain reached its bound of " << boundText(search.bound())
                 << "; the answer is refused.";
        Result refused = refusal(Verdict::SearchExhausted, X509_V_ERR_UNSPECIFIED);
        refused.bound = search.bound();
        return refused;
    }
    std::optional<QList<QByteArray>> chain;
    // The best of the chains that hold a certificate the server sent says why none is taken.
    std::optional<Verification> best;
    for (const Candidate& candidate : candidates) {
        // What fails can only say why; the first of them that holds a certificate sent says it.
        if (candidate.fails && (best || !candidate.holdsSent)) {
            continue;
        }
        Verification verified = verifyCandidate(leaf.get(), authorities, candidate, at, now);
        if (verified.error == X509_V_OK) {
            chain = std::move(verified.chain);
            break;
        }
        if (!best && candidate.holdsSent) {
            best = std::move(verified);
        }
    }
    ERR_clear_error();
    if (!chain && best) {
        LOG_WARN << "The issued certificate does not chain to what came with it: "
                 << X509_verify_cert_error_string(best->error);
        // A CA certificate valid now whose validity ends before the issued certificate starts:
        // that start is at fault.
        if (best->error == X509_V_ERR_CERT_HAS_EXPIRED && !best->endedBeforeNow) {
            Result refused = refusal(Verdict::StartsAfterChain, X509_V_ERR_CERT_HAS_EXPIRED);
            refused.validFrom = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(at), Qt::UTC);
            return refused;
        }
        Result refused = refusal(Verdict::NoChain, static_cast<std::uint32_t>(best->error));
        refused.authorityName = best->authorityName;
        refused.authorityValidFrom = best->authorityValidFrom;
        refused.authorityValidUntil = best->authorityValidUntil;
        return refused;
    }
    if (!chain) {
        // None of the CA certificates sent is any part of a chain of the issued certificate (a
        // root of another CA, or the root without the intermediate CA between): the answer is
        // taken as one without them, and none of them is kept.
        LOG_INFO << "None of the CA certificates the server sent chains the issued certificate; they are left out.";
        return result;
    }
    // A root the user trusts already ends the chain without having been sent: it is no part of
    // what the answer delivered.
    for (int i = 0; i < chain->size(); ++i) {
        const QByteArray& der = chain->at(i);
        const auto found = std::find_if(authorities.begin(), authorities.end(),
                                        [&der](const Authority& a) { return a.der == der; });
        if (found == authorities.end() || !found->sent) {
            continue;
        }
        result.authorities.append(der);
        if (found->selfSigned && i == chain->size() - 1) {
            result.root = der;
        }
    }
    return result;
}
