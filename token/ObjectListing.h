#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// What the objects page shows of one token object, copied out of the token when it was listed: the
// page keeps no reference into the token layer, whose records a slot event may replace.
struct ListedObject
{
    CK_OBJECT_HANDLE handle = 0;
    CK_OBJECT_CLASS objectClass = 0;
    // Certificates only; 0 for every other class.
    CK_CERTIFICATE_TYPE certificateType = 0;
    // Keys only: the length of the key's modulus in bits; empty when it could not be read.
    std::optional<int> modulusBits;
    // CKA_LABEL as UTF-8 text; empty when it could not be read.
    std::optional<QString> label;
    // Empty when CKA_PRIVATE could not be read.
    std::optional<bool> isPrivate;
    // A key placed right after the certificate it belongs to.
    bool followsCertificate = false;
};

// The objects of one session's token as the objects page lists them, read off the GUI thread. Each
// object costs one module call (at most three when a value is larger than the buffers that suit
// most tokens), and keys are paired with their certificates in memory.
class ObjectListing
{
public:
    struct Result
    {
        // Private objects were asked for and the session is logged in as the user.
        bool privateIncluded = false;
        // In the page's order: the certificates, each followed by its private and then its public
        // key, then the other public keys, the data objects and the other private keys.
        QVector<ListedObject> objects;
        // The module's code of the first search or object read that failed: the token may hold
        // objects that `objects` lacks. 0 when every search and read went through.
        quint32 failure = 0;
    };

    // Lists the certificates, public keys, data objects and private keys the session sees (the
    // private ones only when asked for and logged in). Objects of other classes, and those whose
    // class or certificate type cannot be read, are left out; reads that fail are logged.
    static Result list(QPKCSManager& manager, CK_SESSION_HANDLE session, bool withPrivate);

    // The attribute certificates the session sees, private ones included when it is logged in, in
    // the module's order (`privateIncluded` is not set).
    static Result listAttributeCertificates(QPKCSManager& manager, CK_SESSION_HANDLE session);

    // One attribute as QPKCSManager::getAttributeValue reads it; a failure is logged with the
    // attribute's name ("CKA_LABEL") and leaves `value` untouched.
    static quint32 readAttribute(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                 CK_ATTRIBUTE_TYPE type, const char* name, QVariant* value);
};
