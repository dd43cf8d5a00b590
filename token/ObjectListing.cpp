#include "token/ObjectListing.h"

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/AttributeBatchReader.h"
#include "token/AttributeNumber.h"
#include "token/QPKCSManager.h"

#include <QHash>

namespace {

constexpr int Category = ModeExpert;

// The classes in the order they are searched: certificates first, so that a key finds the row of
// its certificate when it is placed.
const CK_OBJECT_CLASS ListedClasses[] = {CKO_CERTIFICATE, CKO_PUBLIC_KEY, CKO_DATA, CKO_PRIVATE_KEY};

// Room for what the objects of most tokens hold, so that one call reads an object; a larger value
// costs two more calls, and the buffer keeps its size for the objects after it.
constexpr int NumberSize = sizeof(CK_ULONG);
constexpr int FlagSize = sizeof(CK_BBOOL);
constexpr int LabelSize = 256;
constexpr int ModulusSize = 512;
constexpr int IdSize = 64;
constexpr int SubjectSize = 1024;

// Where each attribute sits in a reader's list. `Kind` is the certificate type of a certificate
// and the modulus of a key; data objects have neither.
enum Field
{
    Class,
    Private,
    Label,
    Kind,
    Id,
    Subject
};

bool isKey(CK_OBJECT_CLASS objectClass)
{
    return objectClass == CKO_PUBLIC_KEY || objectClass == CKO_PRIVATE_KEY;
}

// What the page shows of the objects a search of the class found, and, with `pairing`, what pairs a
// key with its certificate.
QVector<AttributeBatchReader::Attribute> attributesFor(CK_OBJECT_CLASS searched, bool pairing)
{
    QVector<AttributeBatchReader::Attribute> attributes = {
        {CKA_CLASS, NumberSize}, {CKA_PRIVATE, FlagSize}, {CKA_LABEL, LabelSize}};
    if (searched == CKO_CERTIFICATE) {
        attributes.append({CKA_CERTIFICATE_TYPE, NumberSize});
    } else if (isKey(searched)) {
        attributes.append({CKA_MODULUS, ModulusSize});
    } else {
        return attributes;
    }
    if (pairing) {
        attributes.append({CKA_ID, IdSize});
        attributes.append({CKA_SUBJECT, SubjectSize});
    }
    return attributes;
}

void logUnread(const char* name, CK_RV rv)
{
    LOG_ERROR << QStringLiteral("Error when trying to find the value of the '%1' (0x%2).")
                     .arg(QLatin1String(name), hexCode(static_cast<quint32>(rv)));
}

// The first failure is the one the page reports.
void noteFailure(ObjectListing::Result* result, CK_RV rv)
{
    if (result->failure == 0) {
        result->failure = static_cast<quint32>(rv != CKR_OK ? rv : CKR_GENERAL_ERROR);
    }
}

// The objects of the class the session sees, in the module's order; a search that fails is noted.
QVector<CK_OBJECT_HANDLE> search(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass,
                                 bool publicOnly, ObjectListing::Result* result)
{
    QVector<CK_OBJECT_HANDLE> handles;
    CK_RV moduleResult = CKR_OK;
    if (manager.findObjectsByClass(session, objectClass, publicOnly, &handles, &moduleResult) != CKR_OK) {
        // What was found before the failure is still listed.
        LOG_ERROR << QStringLiteral("Error when trying to find the objects of class 0x%1 (0x%2).")
                         .arg(hexCode(static_cast<quint32>(objectClass)),
                              hexCode(static_cast<quint32>(moduleResult)));
        noteFailure(result, moduleResult);
    }
    return handles;
}

// Everything the page shows of the object the reader has just read (`rv`, its answer), found by
// the search of `searched`; empty for an object the page leaves out.
std::optional<ListedObject> describe(const AttributeBatchReader& reader, CK_OBJECT_HANDLE handle,
                                     CK_OBJECT_CLASS searched, CK_RV rv)
{
    const QByteArray objectClass = reader.value(Class);
    if (objectClass.isNull()) {
        logUnread("CKA_CLASS", rv);
        return std::nullopt;
    }
    ListedObject object;
    object.handle = handle;
    object.objectClass = attributeNumber(objectClass);
    // The reader asked for the certificate type or the modulus by the class searched for.
    const QByteArray kind = object.objectClass == searched ? reader.value(Kind) : QByteArray();
    switch (object.objectClass) {
    case CKO_CERTIFICATE:
        if (kind.isNull()) {
            logUnread("CKA_CERTIFICATE_TYPE", rv);
            return std::nullopt;
        }
        object.certificateType = attributeNumber(kind);
        break;
    case CKO_PUBLIC_KEY:
    case CKO_PRIVATE_KEY:
        if (kind.isNull()) {
            logUnread("CKA_MODULUS", rv);
        } else {
            object.modulusBits = kind.size() * 8;
        }
        break;
    case CKO_DATA:
        break;
    default:
        return std::nullopt;
    }
    const QByteArray label = reader.value(Label);
    if (!label.isNull()) {
        object.label = QString::fromUtf8(label);
    }
    const QByteArray isPrivate = reader.value(Private);
    if (isPrivate.isNull()) {
        logUnread("CKA_PRIVATE", rv);
    } else {
        object.isPrivate = !isPrivate.isEmpty() && isPrivate.at(0) != 0;
    }
    return object;
}

// Reads one object found by the search of `searched`; a read that fails is noted.
std::optional<ListedObject> readObject(AttributeBatchReader& reader, CK_OBJECT_HANDLE handle,
                                       CK_OBJECT_CLASS searched, ObjectListing::Result* result)
{
    const CK_RV rv = reader.read(handle);
    if (!AttributeBatchReader::objectRead(rv)) {
        logUnread("CKA_CLASS", rv);
        noteFailure(result, rv);
        return std::nullopt;
    }
    return describe(reader, handle, searched, rv);
}

// The certificates of the listing with the keys that belong to them, and the pairing rule: a key
// belongs to the first certificate, in search order, with its CKA_ID and, when the key has a
// subject, its CKA_SUBJECT.
class CertificateGroups
{
public:
    void addCertificate(const ListedObject& certificate, const QByteArray& id, const QByteArray& subject)
    {
        if (!id.isNull()) {
            m_byId[id].append(m_groups.size());
        }
        m_groups.append({certificate, subject, {}});
    }

    // False when the key belongs to no listed certificate.
    bool addKey(ListedObject key, const QByteArray& id, const QByteArray& subject)
    {
        // A key without either attribute is paired with nothing.
        if (id.isNull() || subject.isNull()) {
            return false;
        }
        for (int index : m_byId.value(id)) {
            Group& group = m_groups[index];
            if (subject.isEmpty() || (!group.subject.isNull() && group.subject == subject)) {
                key.followsCertificate = true;
                group.keys.append(key);
                return true;
            }
        }
        return false;
    }

    // Each certificate followed by its keys, the one placed last first: every key goes right after
    // its certificate, so a private key, handled after the public keys, stands before its public
    // key.
    QVector<ListedObject> rows() const
    {
        QVector<ListedObject> rows;
        for (const Group& group : m_groups) {
            rows.append(group.certificate);
            for (auto key = group.keys.crbegin(); key != group.keys.crend(); ++key) {
                rows.append(*key);
            }
        }
        return rows;
    }

private:
    struct Group
    {
        ListedObject certificate;
        QByteArray subject;
        QVector<ListedObject> keys;
    };

    QVector<Group> m_groups;
    QHash<QByteArray, QVector<int>> m_byId;
};

} // namespace

quint32 ObjectListing::readAttribute(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_TYPE type, const char* name, QVariant* value)
{
    const quint32 rv = manager.getAttributeValue(session, object, type, value);
    if (rv != CKR_OK) {
        logUnread(name, rv);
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

    CertificateGroups certificates;
    QVector<ListedObject> others;
    for (CK_OBJECT_CLASS objectClass : ListedClasses) {
        const QVector<CK_OBJECT_HANDLE> handles =
            search(manager, session, objectClass, !result.privateIncluded, &result);
        AttributeBatchReader reader(manager, session, attributesFor(objectClass, true));
        for (CK_OBJECT_HANDLE handle : handles) {
            const std::optional<ListedObject> object = readObject(reader, handle, objectClass, &result);
            if (!object) {
                continue;
            }
            const bool sameClass = object->objectClass == objectClass;
            if (object->objectClass == CKO_CERTIFICATE) {
                certificates.addCertificate(*object, sameClass ? reader.value(Id) : QByteArray(),
                                            sameClass ? reader.value(Subject) : QByteArray());
                continue;
            }
            if (isKey(object->objectClass) && sameClass &&
                certificates.addKey(*object, reader.value(Id), reader.value(Subject))) {
                continue;
            }
            others.append(*object);
        }
    }
    result.objects = certificates.rows() + others;
    return result;
}

ObjectListing::Result ObjectListing::listAttributeCertificates(QPKCSManager& manager, CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    Result result;
    const QVector<CK_OBJECT_HANDLE> handles = search(manager, session, CKO_CERTIFICATE, false, &result);
    AttributeBatchReader reader(manager, session, attributesFor(CKO_CERTIFICATE, false));
    for (CK_OBJECT_HANDLE handle : handles) {
        const std::optional<ListedObject> object = readObject(reader, handle, CKO_CERTIFICATE, &result);
        if (object && object->objectClass == CKO_CERTIFICATE && object->certificateType == CKC_X_509_ATTR_CERT) {
            result.objects.append(*object);
        }
    }
    return result;
}
