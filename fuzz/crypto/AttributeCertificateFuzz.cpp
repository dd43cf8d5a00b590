// An attribute certificate (DER or PEM) read and shown as the viewer shows it; a DER certificate
// after a DER attribute certificate is taken as its issuer for the signature and chain checks.
#include "crypto/CertificateFormat.h"
#include "common/OpenSslPtr.h"
#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <openssl/err.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void showAttributes(const QACertificate& certificate)
{
    for (int i = 0; i < certificate.getAttributesNumber(); ++i) {
        QStringList codes, texts, subCodes, subTexts;
        certificate.getAttributes(codes, texts, subCodes, subTexts, i, certificate.getAttributeNID(i));
        X509_ATTRIBUTE* attribute = certificate.getAttribute(i);
        for (int j = 0; j < certificate.getAttributeValuesNumber(i); ++j) {
            QStringList roleCodes, roleTexts, authorityCodes, authorityTexts, holderCodes, holderTexts;
            certificate.getRole(roleCodes, roleTexts, authorityCodes, authorityTexts, attribute, j);
            certificate.getHolderData(holderCodes, holderTexts, attribute, j);
        }
    }
    for (int i = 0; i < certificate.getExtensionsNumber(); ++i) {
        QStringList names, values;
        certificate.getExtension(names, values, i);
    }
}

void show(const QACertificate& certificate)
{
    QStringList codes, texts;
    certificate.getHolder(codes, texts);
    certificate.getIssuer(codes, texts);
    certificate.version();
    certificate.getSerialNumber();
    certificate.getNotBefore();
    certificate.getNotAfter();
    certificate.getOwner();
    certificate.getFriendlyName();
    certificate.getUrlOCSP();
    certificate.digest(1);
    showAttributes(certificate);
}

// The issuer's checks: signature, validity, names and chain, with the issuer as the only anchor.
void checkAgainst(QACertificate& certificate, X509AC* parsed, const QByteArray& issuerDer)
{
    QCertificate issuer;
    if (issuer.open(issuerDer, FormatCertificate) != 0)
        return;
    certificate.addCACertificate(&issuer);
    certificate.isCACertificate(&issuer);

    X509StorePtr store(X509_STORE_new());
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    X509StackPtr untrusted(sk_X509_new_null());
    X509* anchor = issuer.getX509();
    if (!store || !context || !untrusted || X509_STORE_add_cert(store.get(), anchor) != 1 ||
        sk_X509_push(untrusted.get(), anchor) <= 0) {
        return;
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), nullptr, untrusted.get()) == 1) {
        static FILE* const nowhere = std::fopen("/dev/null", "w");
        verifyAttributeCertificate(context.get(), parsed, nowhere, nowhere);
    }
    // The stack borrows the issuer; its owner frees it.
    sk_X509_pop(untrusted.get());
    ERR_clear_error();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 1u << 16)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QACertificate certificate;
    if (certificate.open(input, FormatCertificate) != 0) {
        check(certificate.isNull());
        return 0;
    }
    show(certificate);

    // What was read is written in a form that reads back to the same encoding.
    const QByteArray der = certificate.data();
    check(!der.isEmpty());
    QACertificate reread;
    check(reread.open(der, FormatCertificate) == 0 && reread.data() == der);
    const QACertificate copy(certificate);
    check(copy.data() == der);

    // A DER attribute certificate leaves its trailing bytes for an issuer certificate.
    const auto* start = reinterpret_cast<const unsigned char*>(input.constData());
    const unsigned char* end = start;
    X509AC* parsed = d2i_X509AC(nullptr, &end, input.size());
    if (parsed != nullptr) {
        checkAgainst(certificate, parsed, input.mid(static_cast<int>(end - start)));
        X509AC_free(parsed);
    }
    ERR_clear_error();
    return 0;
}
