#include "token/ObjectListing.h"

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"

namespace {

constexpr int Category = ModeExpert;

// The classes in the order they are searched: certificates first, so that a key finds the row of
// its certificate when it is placed.
const CK_OBJECT_CLASS ListedClasses[] = {CKO_CERTIFICATE, CKO_PUBLIC_KEY, CKO_DATA, CKO_PRIVATE_KEY};

bool readLogged(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                CK_ATTRIBUTE_TYPE type, const char* name, QVariant* value)
{
    return ObjectListing::readAttribute(manager, session, object, type, name, value) == CKR_OK;
}

// Everything the page shows of one object; empty for an object the page leaves out.
std::optional<ListedObject> readObject(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE handle)
{
    ListedObject object;
    object.handle = handle;
    QVariant value;
    if (!readLogged(manager, session, handle, CKA_CLASS, "CKA_CLASS", &value)) {
        return std::nullopt;
    }
    object.objectClass = value.value<CK_ULONG>();
    switch (object.objectClass) {
    case CKO_CERTIFICATE:
        if (!readLogged(manager, session, handle, CKA_CERTIFICATE_TYPE, "CKA_CERTIFICATE_TYPE", &value)) {
            return std::nullopt;
        }
        object.certificateType = value.value<CK_ULONG>();
        break;
    case CKO_PUBLIC_KEY:
    case CKO_PRIVATE_KEY:
        if (readLogged(manager, session, handle, CKA_MODULUS, "CKA_MODULUS", &value)) {
            object.modulusBits = value.toByteArray().size() * 8;
        }
        break;
    case CKO_DATA:
        break;
    default:
        return std::nullopt;
    }
    if (manager.getAttributeValue(session, handle, CKA_LABEL, &value) == CKR_OK) {
        object.label = QString::fromUtf8(value.toByteArray());
    }
    if (readLogged(manager, session, handle, CKA_PRIVATE, "CKA_PRIVATE", &value)) {
        object.isPrivate = value.toBool();
    }
    return object;
}

int indexOfHandle(const QVector<ListedObject>& objects, CK_OBJECT_HANDLE handle)
{
    for (int index = 0; index < objects.size(); ++index) {
        if (objects.at(index).handle == handle) {
            return index;
        }
    }
    return -1;
}

} // namespace

quint32 ObjectListing::readAttribute(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_TYPE type, const char* name, QVariant* value)
{
    const quint32 rv = manager.getAttributeValue(session, object, type, value);
    if (rv != CKR_OK) {
        LOG_ERROR << QStringLiteral("Error when trying to find the value of the '%1' (0x%2).")
                         .arg(QLatin1String(name), hexCode(rv));
    }
    return rv;
}

ObjectListing::Result ObjectListing::list(QPKCSManager& manager, CK_SESSION_HANDLE session, bool withPrivate)
{
    TRACE_SCOPE(Category);
    Result result;
    // Private objects only while the session is logged in: after a log-out, or in a new session,
    // the list goes back to the public ones.
    result.privateIncluded = withPrivate && manager.loggedIn(session, CKU_USER) == CKR_OK;

    QVector<CK_OBJECT_HANDLE> handles;
    for (CK_OBJECT_CLASS objectClass : ListedClasses) {
        // A failed search adds nothing; the others still list what they find.
        manager.findObjectsByClass(session, objectClass, !result.privateIncluded, &handles);
    }

    for (CK_OBJECT_HANDLE handle : qAsConst(handles)) {
        std::optional<ListedObject> object = readObject(manager, session, handle);
        if (!object) {
            continue;
        }
        if (object->objectClass == CKO_PUBLIC_KEY || object->objectClass == CKO_PRIVATE_KEY) {
            const int certificate = indexOfHandle(result.objects, manager.findKeyCerificate(session, handle));
            if (certificate >= 0) {
                // Right after the certificate: a private key, handled after the public keys, comes
                // to stand before its public key.
                object->followsCertificate = true;
                result.objects.insert(certificate + 1, *object);
                continue;
            }
        }
        result.objects.append(*object);
    }
    return result;
}

QVector<ListedObject> ObjectListing::listAttributeCertificates(QPKCSManager& manager, CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    QVector<CK_OBJECT_HANDLE> handles;
    manager.findObjectsByClass(session, CKO_CERTIFICATE, false, &handles);
    QVector<ListedObject> certificates;
    for (CK_OBJECT_HANDLE handle : qAsConst(handles)) {
        const std::optional<ListedObject> object = readObject(manager, session, handle);
        if (object && object->certificateType == CKC_X_509_ATTR_CERT) {
            certificates.append(*object);
        }
    }
    return certificates;
}
