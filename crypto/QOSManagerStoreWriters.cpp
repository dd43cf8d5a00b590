// The certificate store writers of QOSManager's source.

#include "crypto/QOSManager.h"

#include "crypto/CertStorePtr.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

#include <exception>

namespace wc = wincrypt_compat;

namespace {

// Writes DER certificates into the current user's system stores through a CryptoAPI-style layer.
// One writer binds a certificate to a named container and provider and stores it in "MY". One adds
// an issuer certificate to "ROOT" or "CA" with no key. One binds a signature-key container and
// stores the certificate in "MY". Each writer checks its names first, then opens the store and
// builds the context in its own order, keeps the failing step's error code as its result, and ends
// in cleanUp, which frees the context and closes the store. A result of zero means success, and a
// certificate that was already stored also counts as success.
constexpr int Category = ModeExpert;

// The names travel in buffers of 256 characters with their terminator.
constexpr int NameLimit = 255;

// Writers open their stores as existing stores that keep their key identifiers up to date.
constexpr wc::DWORD WriterOpenFlags =
    wc::CERT_SYSTEM_STORE_CURRENT_USER | wc::CERT_STORE_OPEN_EXISTING_FLAG | wc::CERT_STORE_UPDATE_KEYID_FLAG;

// Copies the UTF-16 code units without adding anything; std::u16string keeps a NUL after its data,
// so data() can be handed on as a terminated wide name.
std::u16string wideOf(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// A longer name would be cut and bind the certificate to another container; a NUL would cut it too.
bool acceptableName(const QString& name)
{
    // Counts UTF-16 code units: a 255-unit name passes, a 256-unit name is refused, and so is a
    // short name with an embedded NUL.
    return name.size() <= NameLimit && !name.contains(QChar(0));
}

// The last error is set first so that printLastError reports and returns the invalid-parameter
// code rather than a code left behind by an earlier call.
std::uint32_t refuseName(const QString& what)
{
    wc::SetLastError(wc::ERROR_INVALID_PARAMETER);
    return printLastError(
        QString("[CAPI] The %1 name is longer than %2 characters or holds a NUL.").arg(what).arg(NameLimit));
}

wc::DWORD lastErrorOrFailure()
{
    // Gives the code without printLastError's logging; a zero code becomes E_FAIL so the caller
    // still sees a failure.
    const wc::DWORD code = wc::GetLastError();
    return code != 0 ? code : wc::E_FAIL;
}

// The common end of the three writers: frees the context and closes the store, logging each.
// `recordFreeFailure` tells whether a failure to free the context becomes the result.
void cleanUp(CertContextPtr& context, CertStorePtr& store, bool recordFreeFailure, std::uint32_t& result)
{
    // Exceptions thrown inside are logged rather than leaving the writer, and they leave result
    // unchanged.
    try {
        LOG_DEBUG << "Destroying all objects.";
        if (context) {
            // release empties the holder before the free call, so the context is handed to the
            // free call exactly once here, whether that call succeeds or not.
            if (wc::CertFreeCertificateContext(context.release())) {
                LOG_INFO << "[CAPI] The certificate context object has been destroyed SUCCESSFULLY.";
            } else if (recordFreeFailure) {
                result =
                    printLastError("[CAPI] An unexpected error occurred during destroy certificate context "
                                   "object. ERROR CryptoApi = ");
            } else {
                LOG_WARN
                    << QString(
                           "[CAPI] An unexpected error occurred during destroy certificate context object. "
                           "ERROR CryptoApi (0x%1)")
                           .arg(hexCode(wc::GetLastError()));
            }
        }
        // The context is handled before the store is closed. A failed close always becomes the
        // result, replacing any earlier code from the writer.
        if (store) {
            if (wc::CertCloseStore(store.release(), wc::CERT_CLOSE_STORE_FORCE_FLAG)) {
                LOG_INFO << "[CAPI] The store was closed SUCCESSFULLY.";
            } else {
                result = printLastError(
                    "[CAPI] An unexpected error occurred during close store. ERROR CryptoApi (0x%1)");
            }
        }
    } catch (const std::exception& error) {
        // After an exception, whatever the try block had not reached yet is skipped.
        LOG_WARN << "[CAPI] An unexpected error occurred. UNEXPECTED ERROR = " << error.what();
    } catch (...) {
        LOG_WARN << "[CAPI] An unexpected error occurred. UNEXPECTED ERROR = "
                 << "Unknown exception";
    }
}

// An empty holder means the call failed, and the last error tells why; the byte count is narrowed
// to DWORD for the call.
CertContextPtr createContext(const QByteArray& der, wc::DWORD encoding)
{
    return CertContextPtr(wc::CertCreateCertificateContext(
        encoding, reinterpret_cast<const wc::BYTE*>(der.constData()), static_cast<wc::DWORD>(der.size())));
}

// Sets the key-provider property so that the certificate names a key container. The info structure
// only points into the two local wide strings, which stay alive until the property call returns.
// An empty provider becomes a null pointer; the provider type is fixed at PROV_RSA_AES,
// CERT_SET_KEY_CONTEXT_PROP_ID fills the flags field, and keySpec goes into the last field.
bool bindKey(const wc::CERT_CONTEXT* context, const QString& container, const QString& provider,
             wc::DWORD keySpec)
{
    std::u16string containerName = wideOf(container);
    std::u16string providerName = wideOf(provider);
    wc::CRYPT_KEY_PROV_INFO info{containerName.data(),
                                 provider.isEmpty() ? nullptr : providerName.data(),
                                 wc::PROV_RSA_AES,
                                 wc::CERT_SET_KEY_CONTEXT_PROP_ID,
                                 0,
                                 nullptr,
                                 keySpec};
    return wc::CertSetCertificateContextProperty(context, wc::CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
}

} // namespace

// Binds the certificate to the given container and provider, then puts it in the current user's
// "MY" store, replacing an equal copy already there.
std::uint32_t registerCertificateInStore(QByteArray der, QString containerName, QString providerName)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << QString("Provider name '%1'. Size %2").arg(providerName).arg(providerName.size());
    LOG_DEBUG << QString("Container name '%1'. Size %2.").arg(containerName).arg(containerName.size());
    // Both names are checked before anything is created. When both fail, the provider is reported,
    // because the container is named only when the provider passed: a good provider with a
    // 300-character container reports "container".
    if (!acceptableName(providerName) || !acceptableName(containerName)) {
        const std::uint32_t result = refuseName(acceptableName(providerName) ? "container" : "provider");
        scope.result = static_cast<int>(result);
        return result;
    }

    std::uint32_t result = 0;
    CertStorePtr store;
    LOG_DEBUG << "Creating certificate context";
    // This writer and the signature writer accept either encoding flag.
    CertContextPtr context = createContext(der, wc::X509_ASN_ENCODING | wc::PKCS_7_ASN_ENCODING);
    if (!context) {
        result = printLastError("[CAPI] An unexpected error occurred create certificate context.");
    } else {
        LOG_INFO << "[CAPI] A new certificate context has been created SUCCESSFULLY.";
        LOG_DEBUG << "Putting new properties in certificate context. Associate key pair container.";
        // An unbound certificate in "MY" would look like a digital ID without its key: nothing is
        // stored when the binding cannot be made.
        if (!bindKey(context.get(), containerName, providerName, 3)) {
            result = printLastError(
                "[CAPI] An unexpected error occurred during place certificate context in store.");
        } else {
            LOG_INFO << "[CAPI] The properties was placed SUCCESSFULLY.";
            LOG_DEBUG << "CertOpenStore... ";
            // The store is opened only after the binding has succeeded, with the current-user
            // location alone, so without the existing-store and key-identifier flags the other two
            // writers use.
            store.reset(wc::CertOpenStore(wc::CERT_STORE_PROV_SYSTEM_W, 0, nullptr,
                                          wc::CERT_SYSTEM_STORE_CURRENT_USER, u"MY"));
            if (!store) {
                result = printLastError("[CAPI] CertOpenStore failed.");
            } else {
                LOG_DEBUG << "CertAddCertificateContextToStore...";
                // REPLACE_EXISTING overwrites an equal stored certificate, so the new key binding
                // takes effect. A CRYPT_E_EXISTS failure is logged and leaves result at zero.
                if (wc::CertAddCertificateContextToStore(store.get(), context.get(),
                                                         wc::CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
                    LOG_INFO << "[CAPI] The certificate was added to store SUCCESSFULLY";
                } else if (wc::GetLastError() == wc::CRYPT_E_EXISTS) {
                    LOG_INFO << "[CAPI] The certificate was already stored before.";
                } else {
                    result = printLastError(
                        "[CAPI] An unexpected error occurred during add certificate context to store.");
                }
            }
        }
    }
    // true makes a failure to free the context the result, even when every earlier step succeeded.
    cleanUp(context, store, true, result);
    scope.result = static_cast<int>(result);
    return result;
}

// Adds an issuer certificate to the current user's "ROOT" store when rootStore is true, otherwise
// to "CA"; no key is bound.
std::uint32_t setCaCertificateInRootStore(QByteArray der, bool rootStore)
{
    TRACE_SCOPE(Category);
    std::uint32_t result = 0;
    LOG_DEBUG << (rootStore ? "Opening ROOT_STORE store." : "Opening CA_STORE store.");
    // keystead's own ROOT store: a root delivered by the enrolment server never reaches the
    // system's trust settings.
    CertStorePtr store(wc::CertOpenStore(wc::CERT_STORE_PROV_SYSTEM_W, wc::X509_ASN_ENCODING, nullptr,
                                         WriterOpenFlags, rootStore ? u"ROOT" : u"CA"));
    CertContextPtr context;
    // An unopened store returns at once; there is nothing yet for cleanUp to release.
    if (!store) {
        result = printLastError("[CAPI] CertOpenStore failed.");
        scope.result = static_cast<int>(result);
        return result;
    }
    LOG_DEBUG << "Creating certificate context.";
    // Only plain X.509 encoding is accepted here.
    context = createContext(der, wc::X509_ASN_ENCODING);
    if (!context) {
        result = printLastError(
            "[CAPI] An unexpected error occurred create certificate context. ERROR CryptoApi (0x%1)");
    } else {
        LOG_INFO << "[CAPI] A new certificate context has been created SUCCESSFULLY.";
        LOG_DEBUG << "Adding certificate context to store.";
        // ADD_NEW leaves an equal stored certificate in place and fails with CRYPT_E_EXISTS, which
        // is logged as a warning and still leaves result at zero.
        if (wc::CertAddCertificateContextToStore(store.get(), context.get(), wc::CERT_STORE_ADD_NEW,
                                                 nullptr)) {
            LOG_INFO << "[CAPI] The certificate was added to store SUCCESSFULLY.";
        } else if (wc::GetLastError() == wc::CRYPT_E_EXISTS) {
            LOG_WARN << "[CAPI] The certificate was already stored before.";
        } else {
            result = printLastError("[CAPI] An unexpected error occurred during add certificate context to "
                                    "store. ERROR CryptoApi (0x%1)");
        }
    }
    // false: a failure to free the context is only logged, so a certificate that was stored still
    // reports success.
    cleanUp(context, store, false, result);
    scope.result = static_cast<int>(result);
    return result;
}

// Binds the certificate to a signature-key container with no provider name and adds it to the
// current user's "MY" store.
std::uint32_t setCertificateInMyStore(QByteArray der, QString containerName)
{
    TRACE_SCOPE(Category);
    if (!acceptableName(containerName)) {
        const std::uint32_t result = refuseName("container");
        scope.result = static_cast<int>(result);
        return result;
    }
    std::uint32_t result = 0;
    LOG_DEBUG << "Opening 'MY' store";
    // WriterOpenFlags includes the existing-store flag, so a missing "MY" store fails here rather
    // than being created.
    CertStorePtr store(wc::CertOpenStore(wc::CERT_STORE_PROV_SYSTEM_W, wc::X509_ASN_ENCODING, nullptr,
                                         WriterOpenFlags, u"MY"));
    CertContextPtr context;
    if (!store) {
        result = printLastError("[CAPI] CertOpenStore failed.");
        scope.result = static_cast<int>(result);
        return result;
    }
    LOG_DEBUG << "Creating certificate context";
    context = createContext(der, wc::X509_ASN_ENCODING | wc::PKCS_7_ASN_ENCODING);
    if (!context) {
        result = printLastError(
            "[CAPI] An unexpected error occurred create certificate context. ERROR CryptoApi (0x%1)");
    } else {
        LOG_INFO << "[CAPI] A new certificate context has been created SUCCESSFULLY.";
        LOG_DEBUG << "Name of container = " << containerName;
        LOG_DEBUG << "Putting new properties in certificate context. Associate key pair container.";
        // Stored without its binding, the certificate could never sign: stop here instead.
        if (!bindKey(context.get(), containerName, QString(), wc::AT_SIGNATURE)) {
            // The code comes from lastErrorOrFailure and is logged as a warning rather than
            // through printLastError. It still becomes the result, and nothing is added to the
            // store.
            result = lastErrorOrFailure();
            LOG_WARN << QString(
                            "[CAPI] An unexpected error occurred during place certificate context in store. "
                            "ERROR CryptoApi (0x%1)")
                            .arg(hexCode(result));
        } else {
            LOG_INFO << "[CAPI] The properties was placed SUCCESSFULLY.";
            LOG_DEBUG << "Adding certificate context to store";
            // ADD_NEWER replaces a matching stored certificate only when the new one is newer;
            // otherwise the call fails with CRYPT_E_EXISTS, which counts as success.
            if (wc::CertAddCertificateContextToStore(store.get(), context.get(), wc::CERT_STORE_ADD_NEWER,
                                                     nullptr)) {
                LOG_INFO << "[CAPI] The certificate was added to store SUCCESSFULLY";
            } else if (wc::GetLastError() == wc::CRYPT_E_EXISTS) {
                LOG_INFO << "[CAPI] The certificate was already stored before.";
            } else {
                result =
                    printLastError("[CAPI] An unexpected error occurred during add certificate context to "
                                   "store. ERROR CryptoApi (0x%1)");
            }
        }
    }
    // A failed free is only logged here, but a failed close still sets the result.
    cleanUp(context, store, false, result);
    scope.result = static_cast<int>(result);
    return result;
}
