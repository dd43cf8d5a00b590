#include "crypto/IssuedChain.h"

#include "common/OpenSslPtr.h"
#include "crypto/QCertificate.h"
#include "crypto/QOpenSSL.h"
#include "crypto/SignatureCost.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"

#include <QHash>

#include <openssl/err.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>
#include <map>
#include <set>
#include <unordered_map>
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
    // As it came (one certificate), until it is read whole; then as OpenSSL encodes it.
    QByteArray der;
    // The hash of its subject, under which SubjectIndex files it.
    unsigned long subjectHash = 0;
    // Read whole when the search first looks at it as an issuer (ChainSearch::read): decoding a
    // certificate's key costs far more than finding its subject, and most of what a hostile answer
    // sends is never looked at. Null until then, and when it cannot be read.
    X509Ptr certificate;
    bool readTried = false;
    bool sent = false;
    bool trusted = false;
    // It names itself its issuer (names and key identifiers); whether its own signature verifies
    // is asked when first needed (selfSigned).
    bool selfIssued = false;
    // Its own signature verifies: 1, 0, or -1 while not asked yet.
    int ownSignature = -1;
    // Within its validity at the moment the chain is judged.
    bool valid = false;
    // It may sign certificates: a CA certificate (basic constraints) whose key usage, where it has
    // one, allows certificate signing.
    bool maySign = false;
    // The authorities that issued it (names and signature), the best first; found when first asked.
    std::vector<int> issuers;
    // The authorities whose key it names as its issuer's (name and key identifiers) but whose
    // signature on it does not verify.
    std::vector<int> spoilt;
    bool issuersKnown = false;
    // Its signature verifies with the key of no issuer here, though one is named.
    bool signatureFails = false;
    // Its public key (DER), once asked for (ChainSearch::keyOf), and the first authority with that
    // key: a signature is checked once for each key, whatever certificates carry it.
    QByteArray key;
    int keyId = -1;
    // What a signature check with its key costs (SignatureCost::ofKey; -1: its key makes no issuer).
    long keyTicks = -1;
    // The subtrees of its name constraints, and the names it carries (its subject's entries and its
    // alternative names), which the verification compares with those constraints.
    long constraints = 0;
    long names = 0;
    // What it says besides its serial number and signature (ChainSearch::samenessOf); empty until
    // asked.
    QByteArray sameness;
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
    // Holds a certificate out of its validity, one that may not sign certificates, or a signature
    // that does not verify: it can only say why no chain is taken.
    bool fails = false;
    // For one that fails: the certificate at fault (an index of the authorities; -1 the issued
    // certificate itself).
    int culprit = -1;
};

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

// The authorities (indices) by the hash of their subject: the issuers of a certificate are looked
// for among those that carry its issuer's name only.
class SubjectIndex
{
public:
    explicit SubjectIndex(const std::vector<Authority>& authorities)
    {
        for (int i = 0; i < static_cast<int>(authorities.size()); ++i) {
            m_bySubject[authorities[i].subjectHash].push_back(i);
        }
    }

    // The authorities whose subject hashes as `name` does, in the order they came.
    const std::vector<int>& named(const X509_NAME* name) const
    {
        static const std::vector<int> none;
        const auto found = m_bySubject.find(hashOf(name));
        return found != m_bySubject.end() ? found->second : none;
    }

    // The hash of a name in its canonical form, as OpenSSL compares names; 0 when it cannot be made.
    static unsigned long hashOf(const X509_NAME* name)
    {
        int ok = 0;
        const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
        return ok == 1 ? hash : 0;
    }

private:
    std::unordered_map<unsigned long, std::vector<int>> m_bySubject;
};

// The elements of a certificate's DER outline, walked without decoding them.
class Outline
{
public:
    explicit Outline(const QByteArray& der)
        : m_at(reinterpret_cast<const unsigned char*>(der.constData())), m_end(m_at + der.size())
    {
    }

    // Into the certificate and its tbsCertificate; false when they are not a certificate's.
    bool enterToBeSigned()
    {
        if (!enterSequence() || !enterSequence()) {
            return false;
        }
        m_toBeSignedEnd = m_at + m_length;
        return true;
    }

    // Past the [0] version where there is one.
    bool skipVersion()
    {
        return m_at >= m_end || *m_at != (V_ASN1_CONTEXT_SPECIFIC | V_ASN1_CONSTRUCTED) || skip();
    }

    // Past the next element; false for one that is not DER or runs past the end.
    bool skip()
    {
        if (!header()) {
            return false;
        }
        m_at += m_length;
        return true;
    }

    const unsigned char* at() const { return m_at; }
    int tag() const { return m_tag; }
    // Where the tbsCertificate ends, once entered.
    const unsigned char* toBeSignedEnd() const { return m_toBeSignedEnd; }

private:
    bool header()
    {
        const int read = ASN1_get_object(&m_at, &m_length, &m_tag, &m_tagClass, m_end - m_at);
        return (read & 0x80) == 0 && (read & 0x01) == 0;
    }

    bool enterSequence() { return header() && m_tag == V_ASN1_SEQUENCE && m_tagClass == V_ASN1_UNIVERSAL; }

    const unsigned char* m_at;
    const unsigned char* const m_end;
    const unsigned char* m_toBeSignedEnd = nullptr;
    long m_length = 0;
    int m_tag = 0;
    int m_tagClass = 0;
};

class ChainSearch;

// What the verification of one candidate hands its callbacks: the search that knows the signatures
// already checked, and the moment of the judgement.
struct VerificationContext
{
    ChainSearch* search = nullptr;
    std::time_t at = 0;
};

int allowClockLead(int ok, X509_STORE_CTX* context);
int verifyKnownSignatures(X509_STORE_CTX* context);

// Every way up from the issued certificate that the authorities give, each one checked by names
// and signature only: which of them is a valid chain is for the verification to say, since it
// checks what the search does not (path lengths, name constraints, critical extensions). Issuers
// valid at the moment of the judgement come first. A way up that meets a certificate out of its
// validity, one that may not sign certificates, or a signature that does not verify, stops there:
// it makes no chain. A certificate reached again by another way is followed again, so that every
// way that may verify is a candidate; what it costs is remembered instead: its issuers are found
// once, and a signature is checked once for each certificate and key. Of copies of one certificate
// (the same but for their serial numbers and signatures, each issued by the same keys), the first
// stands for the others, whose ways up verify alike: an answer of many re-issued copies of each CA
// costs what one copy of each does.
//
// One budget of ticks (SignatureCost) holds the whole judgement: each certificate of an issuer's
// name looked at, each certificate read whole, each step of a way, each signature checked (by what
// its key and what it signs cost), and each candidate's verification.
class ChainSearch
{
public:
    // `at`: the moment the chain is judged at.
    ChainSearch(X509* leaf, const QByteArray& leafDer, std::vector<Authority>& authorities, std::time_t at)
        : m_leaf(leaf), m_leafBytes(leafDer.size()), m_leafNames(namesOf(leaf)), m_authorities(authorities),
          m_index(authorities), m_at(at)
    {
    }

    // Complete chains first, those that end at a root the user trusts already before the others
    // (a bridge that a server sends to a root of its own is no reason to ask the user about that
    // root), then the shortest; then the partial ones, the longest first; then the ways up that
    // fail, as found. Empty once a bound is reached.
    std::vector<Candidate> candidates()
    {
        std::vector<int> leafIssuers;
        std::vector<int> leafSpoilt;
        issuersOf(m_leaf, -1, &leafIssuers, &leafSpoilt);
        std::vector<int> path;
        followIssuers(-1, leafIssuers, &path);
        // The issued certificate's signature verifies with no key here, though it names one.
        if (leafIssuers.empty() && !leafSpoilt.empty()) {
            recordFailure({leafSpoilt.front()}, -1, selfSigned(leafSpoilt.front()));
        }
        if (m_bound != IssuedChain::Bound::None) {
            return {};
        }
        const auto failing =
            std::stable_partition(m_found.begin(), m_found.end(), [](const Candidate& c) { return !c.fails; });
        const auto partial = std::stable_partition(m_found.begin(), failing, [](const Candidate& c) { return c.complete; });
        std::stable_sort(m_found.begin(), partial, [](const Candidate& a, const Candidate& b) {
            return a.trusted != b.trusted ? a.trusted : a.path.size() < b.path.size();
        });
        std::stable_sort(partial, failing,
                         [](const Candidate& a, const Candidate& b) { return a.path.size() > b.path.size(); });
        return std::move(m_found);
    }

    // The bound the search reached; None when it looked at every way up.
    IssuedChain::Bound bound() const { return m_bound; }

    // A way up went on past MaxChainLength CA certificates: it was not followed further. Only a
    // complete valid chain may then be taken, since whatever lies beyond can never be.
    bool wentTooFar() const { return m_wentTooFar; }

    // Whether a way that fails at `candidate.culprit` has the answer refused: the certificate at
    // fault is the issued one, or a CA certificate the server sent that no valid certificate of
    // the same subject and key, sent or trusted, can stand in for. One that has such a twin (an
    // expired copy of a root, an expired cross-certificate, the expired copy of a renewed CA) is
    // left out as sent beside the chain; one the user's own store holds is no part of the answer.
    bool refuses(const Candidate& candidate)
    {
        if (candidate.culprit < 0) {
            return true;
        }
        return m_authorities[candidate.culprit].sent && !hasSoundTwin(candidate.culprit);
    }

    // Verifies the issued certificate at the time `at` along the candidate alone: anchored at its
    // last certificate (the anchor may be a CA that is not a root only for a partial candidate),
    // with the certificates below it to link it there. Its signatures are those the search checked
    // (verifyKnownSignatures); the rest of its work is counted before it starts.
    Verification verify(const Candidate& candidate, std::time_t at, std::time_t now)
    {
        Verification verification;
        if (!charge(verificationTicks(candidate))) {
            return verification;
        }
        const X509StorePtr anchors(X509_STORE_new());
        const X509StackPtr links(sk_X509_new_null());
        const X509StoreCtxPtr context(X509_STORE_CTX_new());
        if (!anchors || !links || !context) {
            verification.error = X509_V_ERR_OUT_OF_MEM;
            return verification;
        }
        if (X509_STORE_add_cert(anchors.get(), m_authorities[candidate.path.back()].certificate.get()) != 1) {
            return verification;
        }
        for (std::size_t i = 0; i + 1 < candidate.path.size(); ++i) {
            X509* certificate = m_authorities[candidate.path[i]].certificate.get();
            if (X509_up_ref(certificate) == 1 && sk_X509_push(links.get(), certificate) <= 0) {
                X509_free(certificate);
            }
        }
        if (X509_STORE_CTX_init(context.get(), anchors.get(), m_leaf, links.get()) != 1) {
            return verification;
        }
        VerificationContext shared{this, at};
        X509_STORE_CTX_set_time(context.get(), 0, at);
        X509_STORE_CTX_set_app_data(context.get(), &shared);
        X509_STORE_CTX_set_verify_cb(context.get(), allowClockLead);
        X509_STORE_CTX_set_verify(context.get(), verifyKnownSignatures);
        // A root's own signature is checked too: one that does not verify is never taken.
        X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_CHECK_SS_SIGNATURE);
        if (!candidate.complete) {
            X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_PARTIAL_CHAIN);
        }
        if (X509_verify_cert(context.get()) != 1) {
            const int error = X509_STORE_CTX_get_error(context.get());
            // A failed run must never read as success.
            verification.error = error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
            X509* stopped = X509_STORE_CTX_get_current_cert(context.get());
            verification.endedBeforeNow = stopped != nullptr && X509_cmp_time(X509_get0_notAfter(stopped), &now) < 0;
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

    // Whether the signature of `subject` verifies with the key of `issuer`, two certificates of a
    // chain being verified: 1 or 0, as the search found it or checks it now; -1 once the budget is
    // spent.
    int verifies(X509* subject, X509* issuer)
    {
        const int subjectIndex = indexOf(subject);
        const int issuerIndex = indexOf(issuer);
        if (subjectIndex >= -1 && issuerIndex >= 0) {
            if (keyTicksOf(issuerIndex) < 0) {
                return 0;
            }
            return checked(subjectIndex, issuerIndex);
        }
        // A certificate the search does not know (never so far): checked here, counted alike.
        EVP_PKEY* key = X509_get0_pubkey(issuer);
        const long ticks = SignatureCost::ofKey(key);
        if (ticks < 0) {
            return 0;
        }
        if (!charge(ticks + SignatureCost::ofBytes(i2d_X509(subject, nullptr)))) {
            return -1;
        }
        const int verified = X509_verify(subject, key);
        ERR_clear_error();
        return verified == 1 ? 1 : 0;
    }

private:
    // Follows, from the certificate `below` (-1: the issued certificate) at the top of `path`, each
    // of its issuers `above` that is not a copy of one followed already.
    void followIssuers(int below, const std::vector<int>& above, std::vector<int>* path)
    {
        std::vector<int> followed;
        for (const int issuer : above) {
            if (m_bound != IssuedChain::Bound::None) {
                return;
            }
            // A key that does not verify its signature where another one does is no issuer of it.
            if (below >= 0 && isSpoilt(below, issuer)) {
                continue;
            }
            if (std::any_of(followed.begin(), followed.end(), [&](int other) { return copies(other, issuer); })) {
                continue;
            }
            followed.push_back(issuer);
            if (!charge(SignatureCost::LookTicks)) {
                return;
            }
            path->push_back(issuer);
            follow(issuer, path);
            path->pop_back();
        }
    }

    // Follows every way up from the authority at the top of `path`.
    void follow(int index, std::vector<int>* path)
    {
        Authority& authority = m_authorities[index];
        if (!authority.valid) {
            recordFailure(*path, index, selfSigned(index));
            return;
        }
        if (!authority.maySign) {
            // Followed to its end: a copy of a CA that says it is none is a way up of its own.
            endWay();
            recordFailure(*path, index, selfSigned(index));
            return;
        }
        if (selfSigned(index)) {
            endWay();
            record(*path, true, false);
            return;
        }
        const std::vector<int> above = issuersAbove(index, *path);
        if (m_bound != IssuedChain::Bound::None) {
            return;
        }
        if (authority.issuers.empty() && (authority.selfIssued || !authority.spoilt.empty())) {
            // Its signature verifies with no key here, though it names one (its own, or an
            // issuer's by key identifier): the way up stops at it, linked to that key so that the
            // verification names it.
            authority.signatureFails = true;
            if (authority.selfIssued) {
                recordFailure(*path, index, true);
                return;
            }
            const int named = authority.spoilt.front();
            path->push_back(named);
            recordFailure(*path, index, selfSigned(named));
            path->pop_back();
            return;
        }
        if (above.empty()) {
            endWay();
        } else if (static_cast<int>(path->size()) >= IssuedChain::MaxChainLength) {
            m_wentTooFar = true;
            return;
        }
        followIssuers(index, above, path);
        if (m_bound != IssuedChain::Bound::None) {
            return;
        }
        // A partial chain never ends at a certificate the answer did not carry.
        if (authority.sent && mayEndAt(index, above, *path)) {
            record(*path, false, false);
        }
    }

    // Whether the authority `other`, followed already, stands for `index` on every way up: both
    // the same certificate but for their serial numbers and signatures, sent and trusted alike,
    // and, where the ways go on above them, each self-signed or not alike and issued by the same
    // authorities.
    bool copies(int other, int index)
    {
        const Authority& first = m_authorities[other];
        const Authority& second = m_authorities[index];
        if (first.sent != second.sent || first.trusted != second.trusted || samenessOf(other).isEmpty() ||
            samenessOf(other) != samenessOf(index)) {
            return false;
        }
        if (!first.valid || !first.maySign) {
            return true;
        }
        if (selfSigned(other) != selfSigned(index)) {
            return false;
        }
        knowIssuers(other);
        knowIssuers(index);
        return first.issuers == second.issuers && first.spoilt == second.spoilt;
    }

    // What the authority says besides its serial number and signature: its tbsCertificate's
    // version and what follows the serial number. Empty when it cannot be read.
    const QByteArray& samenessOf(int index)
    {
        Authority& authority = m_authorities[index];
        if (authority.sameness.isEmpty() && read(index)) {
            Outline outline(authority.der);
            const auto* start = reinterpret_cast<const unsigned char*>(authority.der.constData());
            if (outline.enterToBeSigned()) {
                const unsigned char* version = outline.at();
                if (outline.skipVersion()) {
                    const unsigned char* serial = outline.at();
                    if (outline.skip() && outline.at() <= outline.toBeSignedEnd()) {
                        authority.sameness =
                            authority.der.mid(static_cast<int>(version - start), static_cast<int>(serial - version)) +
                            authority.der.mid(static_cast<int>(outline.at() - start),
                                              static_cast<int>(outline.toBeSignedEnd() - outline.at()));
                    }
                }
            }
        }
        return authority.sameness;
    }

    // Reads the authority `index` whole, once: its certificate, and whether it names itself its
    // issuer, may sign certificates and is valid at the moment of the judgement (its start may lie
    // ahead of it by the clock allowance, as the issued certificate's). False when it cannot be read
    // or the budget cannot hold the reading.
    bool read(int index)
    {
        Authority& authority = m_authorities[index];
        if (authority.readTried) {
            return authority.certificate != nullptr;
        }
        if (!charge(SignatureCost::ReadTicks + SignatureCost::ofBytes(authority.der.size()))) {
            return false;
        }
        authority.readTried = true;
        authority.certificate = certificateOf(authority.der);
        X509* certificate = authority.certificate.get();
        if (certificate != nullptr) {
            authority.der = derOf(certificate);
            authority.selfIssued = X509_self_signed(certificate, 0) == 1;
            authority.maySign = X509_check_ca(certificate) != 0;
            std::time_t at = m_at;
            std::time_t latestStart = at + IssuedChain::AllowedClockLeadSeconds;
            authority.valid = X509_cmp_time(X509_get0_notBefore(certificate), &latestStart) <= 0 &&
                              X509_cmp_time(X509_get0_notAfter(certificate), &at) >= 0;
            authority.names = namesOf(certificate);
            const std::unique_ptr<NAME_CONSTRAINTS, decltype(&NAME_CONSTRAINTS_free)> constraints(
                static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(certificate, NID_name_constraints, nullptr, nullptr)),
                NAME_CONSTRAINTS_free);
            if (constraints) {
                authority.constraints = sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees) +
                                        sk_GENERAL_SUBTREE_num(constraints->excludedSubtrees);
            }
            m_byCertificate.emplace(certificate, index);
        }
        ERR_clear_error();
        return certificate != nullptr;
    }

    // The names of a certificate that name constraints are checked against: its subject's entries
    // and its alternative names.
    static long namesOf(X509* certificate)
    {
        const GeneralNamesPtr alternative(
            static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
        ERR_clear_error();
        return X509_NAME_entry_count(X509_get_subject_name(certificate)) +
               (alternative ? sk_GENERAL_NAME_num(alternative.get()) : 0);
    }

    // The authority of a certificate being verified; -1 for the issued certificate, -2 for one the
    // search does not know.
    int indexOf(const X509* certificate) const
    {
        if (certificate == m_leaf) {
            return -1;
        }
        const auto found = m_byCertificate.find(certificate);
        return found != m_byCertificate.end() ? found->second : -2;
    }

    // Counts `ticks` of work against the budget; false (and the bound reached) when it cannot hold
    // them.
    bool charge(long ticks)
    {
        if (m_bound != IssuedChain::Bound::None) {
            return false;
        }
        if (ticks > MaxTicks - m_ticks) {
            m_bound = IssuedChain::Bound::SignatureChecks;
            return false;
        }
        m_ticks += ticks;
        return true;
    }

    // What verifying `candidate` costs besides its signatures: its certificates, what they hold,
    // and each name of a certificate below a CA with name constraints compared with each of them.
    long verificationTicks(const Candidate& candidate) const
    {
        long ticks = SignatureCost::VerificationTicks + SignatureCost::VerificationTicksPerCertificate +
                     SignatureCost::ofBytes(m_leafBytes);
        long long namesBelow = m_leafNames;
        long long comparisons = 0;
        for (const int index : candidate.path) {
            const Authority& authority = m_authorities[index];
            ticks += SignatureCost::VerificationTicksPerCertificate + SignatureCost::ofBytes(authority.der.size());
            comparisons += namesBelow * authority.constraints;
            namesBelow += authority.names;
        }
        const long long constraintTicks = comparisons / SignatureCost::NameComparisonsPerTick;
        return constraintTicks > MaxTicks ? MaxTicks + 1 : ticks + static_cast<long>(constraintTicks);
    }

    // The ticks of a signature check with the key of the authority `index`; -1 when its key makes
    // no issuer.
    long keyTicksOf(int index)
    {
        Authority& authority = m_authorities[index];
        if (authority.keyId < 0) {
            const QByteArray& key = keyOf(index);
            const auto known = m_keyIds.constFind(key);
            authority.keyId = known != m_keyIds.constEnd() ? known.value() : index;
            if (known == m_keyIds.constEnd()) {
                m_keyIds.insert(key, index);
                authority.keyTicks = SignatureCost::ofKey(X509_get0_pubkey(authority.certificate.get()));
            } else {
                authority.keyTicks = m_authorities[known.value()].keyTicks;
            }
        }
        return authority.keyTicks;
    }

    // Whether the signature of `subject` (an authority, or -1 for the issued certificate) verifies
    // with the key of the authority `issuer`, checked once for each key and counted by what the
    // key and the signed certificate cost: 1 or 0; -1 once the budget is spent.
    int checked(int subject, int issuer)
    {
        const std::pair<int, int> pair{subject, m_authorities[issuer].keyId};
        const auto known = m_checks.find(pair);
        if (known != m_checks.end()) {
            return known->second ? 1 : 0;
        }
        const long bytes = subject < 0 ? m_leafBytes : m_authorities[subject].der.size();
        if (!charge(m_authorities[issuer].keyTicks + SignatureCost::ofBytes(bytes))) {
            return -1;
        }
        X509* certificate = subject < 0 ? m_leaf : m_authorities[subject].certificate.get();
        const bool verified = X509_verify(certificate, X509_get0_pubkey(m_authorities[issuer].certificate.get())) == 1;
        ERR_clear_error();
        m_checks.emplace(pair, verified);
        return verified ? 1 : 0;
    }

    // Whether the authority names itself its issuer and its own signature verifies; its signature
    // is checked once, when first asked.
    bool selfSigned(int index)
    {
        Authority& authority = m_authorities[index];
        if (authority.ownSignature < 0) {
            if (!authority.selfIssued || keyTicksOf(index) < 0) {
                authority.ownSignature = 0;
            } else {
                const int verified = checked(index, index);
                if (verified < 0) {
                    return false;
                }
                authority.ownSignature = verified;
            }
        }
        return authority.ownSignature == 1;
    }

    // Whether an authority other than `index`, with its subject and key, can stand in the chain
    // where it stands: within its validity, allowed to sign certificates, its own signature
    // verifying where it names itself its issuer, and not known to have a signature that fails.
    bool hasSoundTwin(int index)
    {
        const X509_NAME* subject = X509_get_subject_name(m_authorities[index].certificate.get());
        const QByteArray& key = keyOf(index);
        for (const int other : m_index.named(subject)) {
            if (other == index || !read(other)) {
                continue;
            }
            const Authority& twin = m_authorities[other];
            if (!twin.valid || !twin.maySign || twin.signatureFails || key.isEmpty() || keyOf(other) != key ||
                X509_NAME_cmp(X509_get_subject_name(twin.certificate.get()), subject) != 0) {
                continue;
            }
            if (!twin.selfIssued || selfSigned(other)) {
                return true;
            }
        }
        return false;
    }

    // The public key (DER) of the authority `index`, encoded once; empty when it cannot be.
    const QByteArray& keyOf(int index)
    {
        Authority& authority = m_authorities[index];
        if (authority.key.isEmpty()) {
            X509_PUBKEY* key = X509_get_X509_PUBKEY(authority.certificate.get());
            const int size = i2d_X509_PUBKEY(key, nullptr);
            if (size > 0) {
                authority.key.resize(size);
                auto* out = reinterpret_cast<unsigned char*>(authority.key.data());
                i2d_X509_PUBKEY(key, &out);
            }
            ERR_clear_error();
        }
        return authority.key;
    }

    // Keeps a way up that fails at the authority `culprit` (or at the issued certificate), to say
    // why no chain is taken, or to refuse the answer. Each certificate at fault is kept once: the
    // ways that reach it again fail at it alike.
    void recordFailure(const std::vector<int>& path, int culprit, bool complete)
    {
        if (!m_culprits.insert(culprit).second) {
            return;
        }
        record(path, complete, true);
        m_found.back().culprit = culprit;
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
            if (!m_authorities[issuer].sent || selfSigned(issuer)) {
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

    // Finds the issuers of the authority `index`, once.
    void knowIssuers(int index)
    {
        Authority& authority = m_authorities[index];
        if (!authority.issuersKnown) {
            issuersOf(authority.certificate.get(), index, &authority.issuers, &authority.spoilt);
            authority.issuersKnown = true;
        }
    }

    // The issuers of the authority `index` that are not on `path`: those whose signature verifies
    // first, then those whose key it names.
    std::vector<int> issuersAbove(int index, const std::vector<int>& path)
    {
        knowIssuers(index);
        const Authority& authority = m_authorities[index];
        std::vector<int> above;
        for (const std::vector<int>* list : {&authority.issuers, &authority.spoilt}) {
            std::copy_if(list->begin(), list->end(), std::back_inserter(above),
                         [&path](int issuer) { return std::find(path.begin(), path.end(), issuer) == path.end(); });
        }
        return above;
    }

    void issuersOf(X509* certificate, int self, std::vector<int>* issuers, std::vector<int>* spoilt)
    {
        for (const int i : m_index.named(X509_get_issuer_name(certificate))) {
            // Each certificate of the issuer's name costs a look, also one whose key identifiers
            // rule it out without its signature: it had to be read whole to tell.
            if (i == self || !charge(SignatureCost::LookTicks)) {
                if (m_bound != IssuedChain::Bound::None) {
                    break;
                }
                continue;
            }
            if (!read(i)) {
                if (m_bound != IssuedChain::Bound::None) {
                    break;
                }
                continue;
            }
            X509* issuer = m_authorities[i].certificate.get();
            // An issuer by name whose key usage forbids certificate signing is one still: the
            // way up through it fails there, naming it.
            const int issued = X509_check_issued(issuer, certificate);
            if ((issued != X509_V_OK && issued != X509_V_ERR_KEYUSAGE_NO_CERTSIGN) || keyTicksOf(i) < 0) {
                continue;
            }
            const int verified = checked(self, i);
            if (verified < 0) {
                break;
            }
            if (verified == 1) {
                issuers->push_back(i);
            } else if (namesKeyOf(certificate, issuer)) {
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

    static constexpr long MaxTicks = IssuedChain::MaxSignatureChecks * SignatureCost::CheckTicks;

    X509* m_leaf;
    const long m_leafBytes;
    const long m_leafNames;
    std::vector<Authority>& m_authorities;
    const SubjectIndex m_index;
    const std::time_t m_at;
    std::vector<Candidate> m_found;
    // The certificates at fault that a kept way fails at (-1: the issued certificate).
    std::set<int> m_culprits;
    // The signatures checked: (the certificate, -1 for the issued one; the first authority with the
    // key) to whether it verified.
    std::map<std::pair<int, int>, bool> m_checks;
    // The first authority with each key (DER).
    QHash<QByteArray, int> m_keyIds;
    // The authorities read, by their certificate.
    std::unordered_map<const X509*, int> m_byCertificate;
    int m_ways = 0;
    long m_ticks = 0;
    bool m_wentTooFar = false;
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
    const auto* shared = static_cast<const VerificationContext*>(X509_STORE_CTX_get_app_data(context));
    X509* certificate = X509_STORE_CTX_get_current_cert(context);
    if (shared == nullptr || certificate == nullptr) {
        return ok;
    }
    std::time_t latestStart = shared->at + IssuedChain::AllowedClockLeadSeconds;
    if (X509_cmp_time(X509_get0_notBefore(certificate), &latestStart) > 0) {
        return ok;
    }
    X509_STORE_CTX_set_error(context, X509_V_OK);
    return 1;
}

// Tells the verification's callback of `error` at `certificate`, `depth` up the chain; false when
// the verification stops there.
bool tell(X509_STORE_CTX* context, X509* certificate, int depth, int error)
{
    X509_STORE_CTX_set_error_depth(context, depth);
    X509_STORE_CTX_set_current_cert(context, certificate);
    X509_STORE_CTX_set_error(context, error);
    return X509_STORE_CTX_get_verify_cb(context)(0, context) != 0;
}

// The dates of `certificate`, `depth` up the chain, at the verification's time, told as OpenSSL's
// own verification tells them; false when the verification stops there.
bool checkDates(X509_STORE_CTX* context, X509* certificate, int depth)
{
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
    if ((X509_VERIFY_PARAM_get_flags(parameters) & X509_V_FLAG_NO_CHECK_TIME) != 0) {
        return true;
    }
    std::time_t at = X509_VERIFY_PARAM_get_time(parameters);
    const int start = X509_cmp_time(X509_get0_notBefore(certificate), &at);
    if (start == 0 && !tell(context, certificate, depth, X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD)) {
        return false;
    }
    if (start > 0 && !tell(context, certificate, depth, X509_V_ERR_CERT_NOT_YET_VALID)) {
        return false;
    }
    const int end = X509_cmp_time(X509_get0_notAfter(certificate), &at);
    if (end == 0 && !tell(context, certificate, depth, X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD)) {
        return false;
    }
    return end >= 0 || tell(context, certificate, depth, X509_V_ERR_CERT_HAS_EXPIRED);
}

// The verification's check of the chain's signatures and dates, from its top down, as OpenSSL's
// own makes it, but with each signature taken from what the search checked (ChainSearch::verifies):
// a pair of certificates is checked once in the whole judgement, however many candidates hold it.
int verifyKnownSignatures(X509_STORE_CTX* context)
{
    auto* shared = static_cast<VerificationContext*>(X509_STORE_CTX_get_app_data(context));
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context);
    int depth = sk_X509_num(chain) - 1;
    if (shared == nullptr || depth < 0) {
        X509_STORE_CTX_set_error(context, X509_V_ERR_UNSPECIFIED);
        return 0;
    }
    const unsigned long flags = X509_VERIFY_PARAM_get_flags(X509_STORE_CTX_get0_param(context));
    X509* issuer = sk_X509_value(chain, depth);
    X509* subject = issuer;
    // A top that does not name itself its issuer is verified from the certificate below it, unless
    // the chain may end below a root.
    if ((X509_get_extension_flags(issuer) & EXFLAG_SI) == 0 && (flags & X509_V_FLAG_PARTIAL_CHAIN) == 0) {
        if (depth == 0) {
            return tell(context, issuer, 0, X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE) ? 1 : 0;
        }
        subject = sk_X509_value(chain, --depth);
    }
    while (depth >= 0) {
        const std::uint32_t issuerFlags = X509_get_extension_flags(issuer);
        if (subject != issuer ||
            ((flags & X509_V_FLAG_CHECK_SS_SIGNATURE) != 0 && (issuerFlags & EXFLAG_SS) != 0)) {
            const int issuerDepth = depth + (subject == issuer ? 0 : 1);
            const bool proxy = (X509_get_extension_flags(subject) & EXFLAG_PROXY) != 0;
            const std::uint32_t usage = proxy ? KU_DIGITAL_SIGNATURE : KU_KEY_CERT_SIGN;
            const bool forbidden = (subject != issuer || (issuerFlags & EXFLAG_CA) != 0) &&
                                   (issuerFlags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(issuer) & usage) == 0;
            if (forbidden &&
                !tell(context, issuer, issuerDepth,
                      proxy ? X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE : X509_V_ERR_KEYUSAGE_NO_CERTSIGN)) {
                return 0;
            }
            if (X509_get0_pubkey(issuer) == nullptr) {
                if (!tell(context, issuer, issuerDepth, X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY)) {
                    return 0;
                }
            } else {
                const int verified = shared->search->verifies(subject, issuer);
                if (verified < 0) {
                    // The budget is spent: the search says so.
                    X509_STORE_CTX_set_error(context, X509_V_ERR_UNSPECIFIED);
                    return 0;
                }
                if (verified == 0 && !tell(context, subject, depth, X509_V_ERR_CERT_SIGNATURE_FAILURE)) {
                    return 0;
                }
            }
        }
        if (!checkDates(context, subject, depth)) {
            return 0;
        }
        X509_STORE_CTX_set_current_cert(context, subject);
        X509_STORE_CTX_set_error_depth(context, depth);
        if (X509_STORE_CTX_get_verify_cb(context)(1, context) == 0) {
            return 0;
        }
        if (--depth >= 0) {
            issuer = subject;
            subject = sk_X509_value(chain, depth);
        }
    }
    return 1;
}

// The hash of the subject of the certificate `der` (see SubjectIndex::hashOf), read from its
// outline without decoding the rest of it; false when its outline is not a certificate's.
bool subjectHashOf(const QByteArray& der, unsigned long* hash)
{
    Outline outline(der);
    // Certificate, tbsCertificate, [0] version where there is one, serial number, signature,
    // issuer, validity; then the subject.
    if (!outline.enterToBeSigned() || !outline.skipVersion()) {
        return false;
    }
    for (int element = 0; element < 4; ++element) {
        if (!outline.skip()) {
            return false;
        }
    }
    const unsigned char* subject = outline.at();
    if (!outline.skip() || outline.tag() != V_ASN1_SEQUENCE) {
        return false;
    }
    const std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(
        d2i_X509_NAME(nullptr, &subject, outline.at() - subject), X509_NAME_free);
    *hash = name ? SubjectIndex::hashOf(name.get()) : 0;
    return name != nullptr;
}

// The authorities a chain may take: what was sent (what is no certificate is passed over) and the
// roots the user trusts, each certificate once. Each is read whole only when the search first looks
// at it (ChainSearch::read).
std::vector<Authority> authoritiesOf(const QList<QByteArray>& sent, const QList<QByteArray>& trustedRoots,
                                     const QByteArray& leafDer)
{
    std::vector<Authority> authorities;
    // The authorities by their DER: each certificate once, however often it was sent.
    QHash<QByteArray, std::size_t> known;
    const auto add = [&](const QByteArray& der, bool fromServer) {
        unsigned long hash = 0;
        if (der == leafDer || !subjectHashOf(der, &hash)) {
            return;
        }
        const auto found = known.constFind(der);
        if (found != known.constEnd()) {
            Authority& authority = authorities[found.value()];
            (fromServer ? authority.sent : authority.trusted) = true;
            return;
        }
        Authority authority;
        authority.der = der;
        authority.subjectHash = hash;
        (fromServer ? authority.sent : authority.trusted) = true;
        known.insert(der, authorities.size());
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
    std::vector<Authority> authorities = authoritiesOf(sent, trustedRoots, leafDer);
    if (std::none_of(authorities.begin(), authorities.end(), [](const Authority& a) { return a.sent; })) {
        return result;
    }
    ChainSearch search(leaf.get(), leafDer, authorities, at);
    const std::vector<Candidate> candidates = search.candidates();
    // A search cut short may have missed the chain whose CA certificate is out of its validity, or
    // one that ends at a root the user trusts: what it found says nothing about the answer.
    const auto exhausted = [](IssuedChain::Bound bound) {
        LOG_WARN << "The search for the issued certificate's chain reached its bound of " << boundText(bound)
                 << "; the answer is refused.";
        Result refused = refusal(Verdict::SearchExhausted, X509_V_ERR_UNSPECIFIED);
        refused.bound = bound;
        return refused;
    };
    if (search.bound() != Bound::None) {
        return exhausted(search.bound());
    }
    std::optional<QList<QByteArray>> chain;
    // The best of the chains that hold a certificate the server sent says why none is taken.
    std::optional<Verification> best;
    const auto take = [&](const Candidate& candidate) {
        Verification verified = search.verify(candidate, at, now);
        if (verified.error == X509_V_OK) {
            chain = std::move(verified.chain);
            return true;
        }
        if (!best && candidate.holdsSent) {
            best = std::move(verified);
        }
        return false;
    };
    // What fails can only say why no chain is taken: what the search found at fault stays at
    // fault, whatever the verification missed.
    const auto explain = [&](const Candidate& candidate) {
        best = search.verify(candidate, at, now);
        if (best->error == X509_V_OK) {
            best->error = X509_V_ERR_UNSPECIFIED;
        }
    };
    // A complete chain is taken first: what fails beside it is no part of it.
    for (const Candidate& candidate : candidates) {
        if (search.bound() != Bound::None ||
            (!candidate.fails && candidate.complete && take(candidate))) {
            break;
        }
    }
    if (search.bound() != Bound::None) {
        return exhausted(search.bound());
    }
    // A way beyond the length bound might be the one that refuses the answer, or the longer chain
    // a partial one is cut from: only a complete valid chain beside it is taken.
    if (!chain && search.wentTooFar()) {
        return exhausted(Bound::ChainLength);
    }
    // Without one, a certificate that stops a way up, with nothing valid of its subject and key to
    // stand in for it, refuses the answer naming it: a chain is never cut short below it.
    bool refused = false;
    if (!chain) {
        const auto refusing =
            std::find_if(candidates.begin(), candidates.end(),
                         [&search](const Candidate& c) { return c.fails && search.refuses(c); });
        if (refusing != candidates.end()) {
            refused = true;
            explain(*refusing);
        }
    }
    for (const Candidate& candidate : candidates) {
        if (chain || refused || search.bound() != Bound::None) {
            break;
        }
        if (!candidate.fails) {
            if (!candidate.complete) {
                take(candidate);
            }
            continue;
        }
        // The first of the ways that fail that holds a certificate sent says why.
        if (!best && candidate.holdsSent) {
            explain(candidate);
        }
    }
    if (search.bound() != Bound::None) {
        return exhausted(search.bound());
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
        if (found->ownSignature == 1 && i == chain->size() - 1) {
            result.root = der;
        }
    }
    return result;
}
