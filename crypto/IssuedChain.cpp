#include "crypto/IssuedChain.h"

#include "common/OpenSslPtr.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"

#include <openssl/err.h>

namespace {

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

} // namespace

std::uint32_t IssuedChain::build(const QByteArray& endUser, const QList<QByteArray>& sent, QList<QByteArray>* chain)
{
    chain->clear();
    const X509Ptr leaf = certificateOf(endUser);
    X509StorePtr roots(X509_STORE_new());
    X509StackPtr intermediates(sk_X509_new_null());
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!leaf || !roots || !intermediates || !context) {
        ERR_clear_error();
        return NothingToProcess;
    }
    // The self-signed certificates anchor the chain; the others may only link it to them.
    for (const QByteArray& der : sent) {
        X509Ptr certificate = certificateOf(der);
        if (!certificate) {
            continue;
        }
        if (X509_self_signed(certificate.get(), 1) == 1) {
            X509_STORE_add_cert(roots.get(), certificate.get());
        } else if (sk_X509_push(intermediates.get(), certificate.get()) > 0) {
            certificate.release();
        }
    }
    if (X509_STORE_CTX_init(context.get(), roots.get(), leaf.get(), intermediates.get()) != 1) {
        ERR_clear_error();
        return NothingToProcess;
    }
    if (X509_verify_cert(context.get()) != 1) {
        int error = X509_STORE_CTX_get_error(context.get());
        // A failed run must never read as success.
        if (error == X509_V_OK) {
            error = X509_V_ERR_UNSPECIFIED;
        }
        LOG_WARN << "The issued certificate does not chain to what came with it: "
                 << X509_verify_cert_error_string(error);
        ERR_clear_error();
        return static_cast<std::uint32_t>(error);
    }
    const STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
    for (int i = 1; i < sk_X509_num(built); ++i) {
        chain->append(derOf(sk_X509_value(built, i)));
    }
    return 0;
}
