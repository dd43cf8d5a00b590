#include "crypto/IssuedChain.h"

#include "common/OpenSslPtr.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"

#include <openssl/err.h>

#include <algorithm>
#include <ctime>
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

// The issuer of the chain's highest certificate could not be found among what was given.
bool missingIssuer(int error)
{
    return error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT;
}

// Verifies `leaf` at the time `at`, anchored at a certificate of `trusted` (at any of them with
// `partial`), with `untrusted` to link it there. X509_V_OK with the chain above the leaf (DER, the
// issuer first) in `chain`, or the verification code that stopped it.
int verifyChain(X509* leaf, const std::vector<X509*>& trusted, const std::vector<X509*>& untrusted, bool partial,
                std::time_t at, QList<QByteArray>* chain)
{
    const X509StorePtr anchors(X509_STORE_new());
    const X509StackPtr links(sk_X509_new_null());
    const X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!anchors || !links || !context) {
        return X509_V_ERR_OUT_OF_MEM;
    }
    for (X509* certificate : trusted) {
        X509_STORE_add_cert(anchors.get(), certificate);
    }
    for (X509* certificate : untrusted) {
        if (X509_up_ref(certificate) == 1 && sk_X509_push(links.get(), certificate) <= 0) {
            X509_free(certificate);
        }
    }
    if (X509_STORE_CTX_init(context.get(), anchors.get(), leaf, links.get()) != 1) {
        return X509_V_ERR_UNSPECIFIED;
    }
    X509_STORE_CTX_set_time(context.get(), 0, at);
    if (partial) {
        X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_PARTIAL_CHAIN);
    }
    if (X509_verify_cert(context.get()) != 1) {
        const int error = X509_STORE_CTX_get_error(context.get());
        // A failed run must never read as success.
        return error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
    }
    const STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
    for (int i = 1; i < sk_X509_num(built); ++i) {
        chain->append(derOf(sk_X509_value(built, i)));
    }
    return X509_V_OK;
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
    if (endsIn < 0) {
        LOG_WARN << "The issued certificate has expired.";
        return refusal(Verdict::Expired, X509_V_ERR_CERT_HAS_EXPIRED);
    }
    if (startsIn > AllowedClockLeadSeconds) {
        LOG_WARN << "The issued certificate becomes valid in " << startsIn << " s only.";
        return refusal(Verdict::NotYetValid, X509_V_ERR_CERT_NOT_YET_VALID);
    }
    // A start slightly ahead of this clock is the server's clock, not a fault of the certificate:
    // the chain is judged at the moment the certificate starts.
    const std::time_t at = now + std::max(0L, startsIn);

    std::vector<X509Ptr> owned;
    std::vector<X509*> roots;
    std::vector<X509*> intermediates;
    QList<QByteArray> sentDer;
    for (const QByteArray& der : sent) {
        X509Ptr certificate = certificateOf(der);
        if (!certificate) {
            continue;
        }
        sentDer.append(derOf(certificate.get()));
        (selfSigned(certificate.get()) ? roots : intermediates).push_back(certificate.get());
        owned.push_back(std::move(certificate));
    }
    ERR_clear_error();
    Result result;
    result.verdict = Verdict::Chained;
    if (owned.empty()) {
        return result;
    }
    const auto sentCount = static_cast<std::ptrdiff_t>(owned.size());
    std::vector<X509*> anchors = roots;
    for (const QByteArray& der : trustedRoots) {
        X509Ptr certificate = certificateOf(der);
        if (certificate) {
            anchors.push_back(certificate.get());
            owned.push_back(std::move(certificate));
        }
    }

    QList<QByteArray> chain;
    int error = verifyChain(leaf.get(), anchors, intermediates, false, at, &chain);
    if (missingIssuer(error) && !intermediates.empty()) {
        // No root above what was sent: the chain may end at the highest CA certificate sent, one
        // that no other sent certificate issued.
        std::vector<X509*> tops;
        std::vector<X509*> below;
        for (X509* candidate : intermediates) {
            const bool issuedBySent =
                std::any_of(owned.begin(), owned.begin() + sentCount, [candidate](const X509Ptr& issuer) {
                    return issuer.get() != candidate && X509_check_issued(issuer.get(), candidate) == X509_V_OK;
                });
            (issuedBySent ? below : tops).push_back(candidate);
        }
        QList<QByteArray> partialChain;
        if (!tops.empty() && verifyChain(leaf.get(), tops, below, true, at, &partialChain) == X509_V_OK) {
            chain = partialChain;
            error = X509_V_OK;
        }
    }
    if (error != X509_V_OK) {
        LOG_WARN << "The issued certificate does not chain to what came with it: "
                 << X509_verify_cert_error_string(error);
        return refusal(Verdict::NoChain, static_cast<std::uint32_t>(error));
    }
    ERR_clear_error();
    // A root the user trusts already ends the chain without having been sent: it is no part of
    // what the answer delivered.
    for (const QByteArray& der : chain) {
        if (sentDer.contains(der)) {
            result.authorities.append(der);
        }
    }
    if (!chain.isEmpty() && !result.authorities.isEmpty() && result.authorities.last() == chain.last()) {
        const X509Ptr top = certificateOf(chain.last());
        if (top && selfSigned(top.get())) {
            result.root = chain.last();
        }
    }
    return result;
}
