#pragma once

#include <QByteArray>
#include <QVector>

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// Reads the same attributes of one object after another on a session, each object's in one
// C_GetAttributeValue into buffers kept from one object to the next. On a card every call is a
// round trip: only a value larger than its buffer costs the length query and a second read, after
// which the buffers are that large. So an object never costs more than three calls.
//
//     AttributeBatchReader reader(manager, session, {{CKA_VALUE, 8192}, {CKA_LABEL, 256}});
//     if (AttributeBatchReader::objectRead(reader.read(handle)))
//         use(reader.value(0), reader.value(1));
class AttributeBatchReader
{
public:
    struct Attribute
    {
        CK_ATTRIBUTE_TYPE type;
        // The buffer's first size: room for the value most objects have.
        int firstSize;
    };

    AttributeBatchReader(QPKCSManager& manager, CK_SESSION_HANDLE session, const QVector<Attribute>& attributes);

    // The module's answer for the object: CKR_OK when every attribute was read; CKR_ATTRIBUTE_TYPE_INVALID
    // or CKR_ATTRIBUTE_SENSITIVE when some were not (value() gives them as null, the others are
    // read); any other code when the object could not be read at all (every value null).
    CK_RV read(CK_OBJECT_HANDLE object);

    // The attribute at `index` (in the constructor's order) as the last read() left it: a null
    // array when the object does not give it, an empty one for an empty value.
    QByteArray value(int index) const;

    // Whether a read() with this result read the object, at least in part.
    static bool objectRead(CK_RV rv);

private:
    // Lengths first, then the values in buffers of those sizes.
    CK_RV readByLength(CK_OBJECT_HANDLE object);
    QVector<CK_ATTRIBUTE> templateOfBuffers();
    // Whether the module marked an attribute of its answer unavailable, as it must when it answers
    // that some attribute could not be read.
    static bool marksUnavailable(const QVector<CK_ATTRIBUTE>& answered);
    void keep(const QVector<CK_ATTRIBUTE>& answered);

    QPKCSManager& m_manager;
    const CK_SESSION_HANDLE m_session;
    QVector<CK_ATTRIBUTE_TYPE> m_types;
    QVector<QByteArray> m_buffers;
    QVector<QByteArray> m_values;
};
