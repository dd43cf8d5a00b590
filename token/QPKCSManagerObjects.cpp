// The object operations of QPKCSManager: searches, typed attribute reads, attribute writes, object
// destruction and the searches that pair a certificate with its key.
#include "token/QPKCSManager.h"

#include <QCryptographicHash>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/AttributeNumber.h"
#include "token/SlotEventStatus.h"
#include "vendorabi/VendorP11.h"

namespace {

// Trace category given to every TRACE_SCOPE in this file.
constexpr int Category = ModeExpert;

// Stores the module's code as the trace scope's result and returns the same value as quint32, so
// the trace and the caller always see the same code.
quint32 recorded(TraceScope& scope, CK_RV rv)
{
    scope.result = static_cast<int>(rv);
    return static_cast<quint32>(rv);
}

// Attribute types read as numbers; every value is sizeof(CK_ULONG) bytes in the native ABI.
bool isNumberType(CK_ATTRIBUTE_TYPE type)
{
    switch (type) {
    case CKA_CLASS:
    case CKA_CERTIFICATE_TYPE:
    case CKA_MODULUS_BITS:
    case vendorp11::CKA_TRIES_REMAINING:
    case vendorp11::CKA_MAX_TRY:
    case vendorp11::CKA_AUTH_TIMEOUT:
        return true;
    default:
        return false;
    }
}

// Attributes read as booleans: getAttributeValue turns the first value byte into true when it is
// non-zero. The default branch covers the run of standard codes from CKA_SENSITIVE through
// CKA_DERIVE, which are numbered consecutively.
bool isFlagType(CK_ATTRIBUTE_TYPE type)
{
    switch (type) {
    case CKA_TOKEN:
    case CKA_PRIVATE:
    case CKA_TRUSTED:
    case CKA_EXTRACTABLE:
    case CKA_NEVER_EXTRACTABLE:
    case CKA_ALWAYS_SENSITIVE:
    case CKA_MODIFIABLE:
    case CKA_ALWAYS_AUTHENTICATE:
    case CKA_WRAP_WITH_TRUSTED:
        return true;
    default:
        // CKA_SENSITIVE to CKA_DERIVE
        return type >= CKA_SENSITIVE && type <= CKA_DERIVE;
    }
}

// QByteArray cannot hold more than INT_MAX bytes; an unavailable length is the same case.
bool fitsByteArray(CK_ULONG length)
{
    // Example with a 64-bit CK_ULONG: a reported length of 0x80000000 is above INT_MAX and is
    // rejected before any QByteArray is sized from it.
    return length != CK_UNAVAILABLE_INFORMATION && length <= static_cast<CK_ULONG>(INT_MAX);
}

} // namespace

// The guard holds the session's recursive lock until the caller's scope ends, so a whole
// multi-call sequence runs without other threads' calls on that session in between.
SessionLocks::Guard QPKCSManager::lockSession(CK_SESSION_HANDLE session)
{
    return m_sessionLocks.lock(session);
}

// Appends matches to out without clearing it. Returns CKR_CANCEL when the search cannot start,
// with the module's own code in moduleResult. Otherwise it returns the code of the last
// C_FindObjects, and handles found before an error stay in out.
quint32 QPKCSManager::findObjects(CK_SESSION_HANDLE session, CK_ATTRIBUTE* templ, CK_ULONG count,
                                  QVector<CK_OBJECT_HANDLE>* out, CK_RV* moduleResult)
{
    TRACE_SCOPE(Category);
    const SessionLocks::Guard guard = lockSession(session);
    const CK_RV started = C_FindObjectsInit(session, templ, count);
    if (moduleResult != nullptr) {
        *moduleResult = started;
    }
    // No C_FindObjectsFinal on this path, because no search was started.
    if (started != CKR_OK) {
        return recorded(scope, CKR_CANCEL);
    }
    CK_RV rv = CKR_OK;
    // On a card every call is a round trip: the handles come in batches.
    std::vector<CK_OBJECT_HANDLE> batch(FindBatchSize, CK_INVALID_HANDLE);
    for (;;) {
        CK_ULONG found = 0;
        rv = C_FindObjects(session, batch.data(), static_cast<CK_ULONG>(batch.size()), &found);
        // A partly filled batch does not end the loop; the module is asked again until it reports
        // zero handles or an error.
        if (rv != CKR_OK || found == 0) {
            break;
        }
        // Capping at the buffer size keeps a module that reports more than it was given from
        // reading past the batch.
        for (CK_ULONG i = 0; i < std::min<CK_ULONG>(found, batch.size()); ++i) {
            out->append(batch[i]);
        }
    }
    // Runs after errors as well as at the normal end, so the next search on this session can
    // start; its own result is ignored.
    C_FindObjectsFinal(session);
    // Replaces the init code written earlier, so on return the caller sees the outcome of the
    // search loop.
    if (moduleResult != nullptr) {
        *moduleResult = rv;
    }
    return recorded(scope, rv);
}

// Searches token objects of the given class. Three entries add CKA_PRIVATE false when publicOnly
// is set; with a count of two the search is not narrowed by CKA_PRIVATE.
quint32 QPKCSManager::findObjectsByClass(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass,
                                         bool publicOnly, QVector<CK_OBJECT_HANDLE>* out, CK_RV* moduleResult)
{
    TRACE_SCOPE(Category);
    CK_BBOOL onToken = CK_TRUE;
    CK_BBOOL isPrivate = CK_FALSE;
    CK_ATTRIBUTE templ[] = {
        {CKA_TOKEN, &onToken, sizeof(onToken)},
        {CKA_CLASS, &objectClass, sizeof(objectClass)},
        {CKA_PRIVATE, &isPrivate, sizeof(isPrivate)},
    };
    return recorded(scope, findObjects(session, templ, publicOnly ? 3 : 2, out, moduleResult));
}

// Matches vendor auth objects by their auth ID only; unlike findObjectsByClass, the template has
// no CKA_TOKEN entry.
quint32 QPKCSManager::findCredentialObjects(CK_SESSION_HANDLE session, CK_ULONG credentialId,
                                            QVector<CK_OBJECT_HANDLE>* out)
{
    TRACE_SCOPE(Category);
    CK_OBJECT_CLASS objectClass = vendorp11::CKO_AUTH_OBJECT;
    CK_ATTRIBUTE templ[] = {
        {CKA_CLASS, &objectClass, sizeof(objectClass)},
        {vendorp11::CKA_AUTH_ID, &credentialId, sizeof(credentialId)},
    };
    return recorded(scope, findObjects(session, templ, 2, out));
}

// Two-call read under the session lock: the first call gets the length, the second fills a buffer
// of that size. The result is shaped by type: a CK_ULONG for number types, a bool for flag types,
// raw bytes otherwise. An empty value gives an empty QByteArray for every type.
quint32 QPKCSManager::getAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                        CK_ATTRIBUTE_TYPE type, QVariant* out)
{
    TRACE_SCOPE(Category);
    const SessionLocks::Guard guard = lockSession(session);

    CK_ATTRIBUTE attribute = {type, nullptr, 0};
    CK_RV rv = C_GetAttributeValue(session, object, &attribute, 1);
    if (rv == CKR_OK && !fitsByteArray(attribute.ulValueLen)) {
        // A module that answers OK without a length has nothing to give.
        rv = CKR_ATTRIBUTE_TYPE_INVALID;
    }
    if (rv != CKR_OK) {
        LOG_ERROR << QStringLiteral("Error looking attribute '0x%1'.Error 0x%2.")
                         .arg(QString::number(type, 16), hexCode(static_cast<quint32>(rv)));
        return recorded(scope, rv);
    }
    if (attribute.ulValueLen == 0) {
        *out = QByteArray();
        return recorded(scope, CKR_OK);
    }

    // The buffer is sized from the first answer; the second call may report a shorter length.
    QByteArray value(static_cast<int>(attribute.ulValueLen), '\0');
    attribute.pValue = value.data();
    rv = C_GetAttributeValue(session, object, &attribute, 1);
    if (rv != CKR_OK) {
        LOG_ERROR << QStringLiteral("Error looking attribute '%1'").arg(type);
        return recorded(scope, rv);
    }
    // Keeps the reported length, but never more than the buffer holds. Example: a 20-byte buffer
    // with a reported length of 16 keeps 16 bytes.
    value.truncate(static_cast<int>(std::min<CK_ULONG>(attribute.ulValueLen, value.size())));

    if (value.isEmpty()) {
        *out = QByteArray();
    } else if (isNumberType(type)) {
        *out = QVariant::fromValue<CK_ULONG>(attributeNumber(value));
    } else if (isFlagType(type)) {
        *out = QVariant(value.at(0) != 0);
    } else {
        *out = value;
    }
    return recorded(scope, CKR_OK);
}

// A single call that fills the caller's template as the module answers. No session lock is taken
// and no lengths are checked; the module's code is returned unchanged.
quint32 QPKCSManager::getAttributeTemplate(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                           CK_ATTRIBUTE* templ, CK_ULONG count)
{
    TRACE_SCOPE(Category);
    return recorded(scope, C_GetAttributeValue(session, object, templ, count));
}

// On success, a write that touches CKA_LABEL or CKA_VALUE refreshes the certificate cache of the
// session's slot.
quint32 QPKCSManager::setAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                        CK_ATTRIBUTE* templ, CK_ULONG count)
{
    TRACE_SCOPE(Category);
    CK_RV rv = C_SetAttributeValue(session, object, templ, count);
    if (rv == CKR_HOST_MEMORY) {
        // The callers' messages speak of the token's memory.
        return recorded(scope, CKR_DEVICE_MEMORY);
    }
    if (rv != CKR_OK) {
        LOG_ERROR
            << QStringLiteral("Set Attribute Value Error = (0x%1)").arg(hexCode(static_cast<quint32>(rv)));
        return recorded(scope, rv);
    }

    // Checks every entry. The object's class is not looked at, so changing a key's label also
    // refreshes the cache.
    bool certificateChanged = false;
    for (CK_ULONG i = 0; i < count; ++i) {
        certificateChanged = certificateChanged || templ[i].type == CKA_LABEL || templ[i].type == CKA_VALUE;
    }
    CK_SLOT_ID slot = 0;
    // If the slot cannot be found, the refresh is skipped and the write still reports CKR_OK.
    if (certificateChanged && sessionSlotID(session, &slot) == CKR_OK) {
        cacheCertificates(slot, SlotTokenPresent);
    }
    return recorded(scope, CKR_OK);
}

// Every successful destroy refreshes the slot's certificate cache, whatever the class of the
// destroyed object.
quint32 QPKCSManager::destroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    TRACE_SCOPE(Category);
    const CK_RV rv = C_DestroyObject(session, object);
    CK_SLOT_ID slot = 0;
    if (rv == CKR_OK && sessionSlotID(session, &slot) == CKR_OK) {
        cacheCertificates(slot, SlotTokenPresent);
    }
    return recorded(scope, rv);
}

// Reads the certificate's CKA_ID with two calls, then searches for private keys with the same ID.
// Any failed read gives CK_INVALID_HANDLE.
CK_OBJECT_HANDLE QPKCSManager::findCertificateKey(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE certificate)
{
    TRACE_SCOPE(Category);
    const SessionLocks::Guard guard = lockSession(session);

    CK_ATTRIBUTE idAttribute = {CKA_ID, nullptr, 0};
    if (C_GetAttributeValue(session, certificate, &idAttribute, 1) != CKR_OK ||
        !fitsByteArray(idAttribute.ulValueLen)) {
        return CK_INVALID_HANDLE;
    }
    QByteArray id(static_cast<int>(idAttribute.ulValueLen), '\0');
    idAttribute.pValue = id.data();
    if (C_GetAttributeValue(session, certificate, &idAttribute, 1) != CKR_OK) {
        return CK_INVALID_HANDLE;
    }
    LOG_DEBUG << "Attributes were obtained successfully";

    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE templ[] = {
        {CKA_CLASS, &keyClass, sizeof(keyClass)},
        {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())},
    };
    QVector<CK_OBJECT_HANDLE> keys;
    // The search's code is ignored; a failed search leaves keys empty. The session lock is
    // recursive, so findObjects taking it again does not block.
    findObjects(session, templ, 2, &keys);
    LOG_DEBUG << QStringLiteral("Attributes found %1.").arg(keys.size());
    // When several keys share the ID, the first one in the module's order is returned.
    return keys.isEmpty() ? CK_INVALID_HANDLE : keys.first();
}

// Reads the lengths of CKA_ID and CKA_SUBJECT in one call; if either cannot be read, or is too
// long for a QByteArray, the result is CK_INVALID_HANDLE.
CK_OBJECT_HANDLE QPKCSManager::findKeyCerificate(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key)
{
    TRACE_SCOPE(Category);
    const SessionLocks::Guard guard = lockSession(session);

    CK_ATTRIBUTE lengths[] = {{CKA_ID, nullptr, 0}, {CKA_SUBJECT, nullptr, 0}};
    if (C_GetAttributeValue(session, key, lengths, 2) != CKR_OK || !fitsByteArray(lengths[0].ulValueLen) ||
        !fitsByteArray(lengths[1].ulValueLen)) {
        return CK_INVALID_HANDLE;
    }
    QByteArray id(static_cast<int>(lengths[0].ulValueLen), '\0');
    QByteArray subject(static_cast<int>(lengths[1].ulValueLen), '\0');
    CK_ATTRIBUTE values[] = {{CKA_ID, id.data(), lengths[0].ulValueLen},
                             {CKA_SUBJECT, subject.data(), lengths[1].ulValueLen}};
    // An empty subject is left out of the read. Example: a 20-byte ID with a 0-byte subject reads
    // only the ID, and the search then matches on class and ID.
    const CK_ULONG valueCount = subject.isEmpty() ? 1 : 2;
    if (C_GetAttributeValue(session, key, values, valueCount) != CKR_OK) {
        return CK_INVALID_HANDLE;
    }

    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE templ[] = {
        {CKA_CLASS, &certificateClass, sizeof(certificateClass)},
        {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())},
        {CKA_SUBJECT, subject.data(), static_cast<CK_ULONG>(subject.size())},
    };
    QVector<CK_OBJECT_HANDLE> certificates;
    // With a subject, the search also requires the certificate's subject to equal the key's.
    findObjects(session, templ, subject.isEmpty() ? 2 : 3, &certificates);
    return certificates.isEmpty() ? CK_INVALID_HANDLE : certificates.first();
}

// Scans every object of objectClass one at a time, hashing its CKA_VALUE with SHA-1 and comparing
// the hash with sha1. Returns CKR_OK with the handle on a match. Otherwise it returns CKR_CANCEL,
// including when the search cannot start.
quint32 QPKCSManager::findCertificateObject(const QByteArray& sha1, CK_SESSION_HANDLE session,
                                            CK_OBJECT_HANDLE* found, CK_OBJECT_CLASS objectClass)
{
    TRACE_SCOPE(Category);
    const SessionLocks::Guard guard = lockSession(session);
    *found = CK_INVALID_HANDLE;

    CK_ATTRIBUTE templ[] = {{CKA_CLASS, &objectClass, sizeof(objectClass)}};
    const CK_RV rv = C_FindObjectsInit(session, templ, 1);
    if (rv != CKR_OK) {
        LOG_ERROR << QStringLiteral("Error trying to find certificate (0x%1)")
                         .arg(hexCode(static_cast<quint32>(rv)));
        return recorded(scope, CKR_CANCEL);
    }
    for (;;) {
        CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
        CK_ULONG count = 0;
        // Both a module error and the end of the list end the scan, which then reports CKR_CANCEL.
        if (C_FindObjects(session, &handle, 1, &count) != CKR_OK || count == 0) {
            break;
        }
        QVariant value;
        // getAttributeValue takes the same recursive session lock. A value it cannot read is
        // skipped rather than ending the scan.
        if (getAttributeValue(session, handle, CKA_VALUE, &value) == CKR_OK &&
            QCryptographicHash::hash(value.toByteArray(), QCryptographicHash::Sha1) == sha1) {
            *found = handle;
            break;
        }
    }
    // Called after a match as well as at the end of the list, so the session's search is always
    // closed once it has started.
    C_FindObjectsFinal(session);
    return recorded(scope, *found != CK_INVALID_HANDLE ? CKR_OK : CKR_CANCEL);
}
