/*
 * Reads a fixed list of PKCS #11 attributes from one object after another, each attribute into a
 * buffer kept between objects. read() first sends one template pointing at the current buffers.
 * When a value does not fit, or the module reports a partial answer without marking which
 * attribute failed, it switches to readByLength, which queries lengths, grows buffers and reads
 * again under a session lock. keep() copies each answered value that fits its buffer into
 * m_values, where value() returns it until the next read.
 */
#include "token/AttributeBatchReader.h"

#include "token/QPKCSManager.h"

namespace {

// QByteArray cannot hold more than INT_MAX bytes; an unavailable length is the same case.
bool usableLength(CK_ULONG length)
{
    // For example, a length of 0x80000000 is refused, so that attribute stays null.
    return length != CK_UNAVAILABLE_INFORMATION && length <= 0x7fffffffUL;
}

} // namespace

AttributeBatchReader::AttributeBatchReader(QPKCSManager& manager, CK_SESSION_HANDLE session,
                                           const QVector<Attribute>& attributes)
    : m_manager(manager), m_session(session)
{
    for (const Attribute& attribute : attributes) {
        m_types.append(attribute.type);
        // The buffers start zero-filled at each attribute's first size. m_values has one entry per
        // type, and every entry is null until a read.
        m_buffers.append(QByteArray(attribute.firstSize, '\0'));
    }
    m_values.resize(m_types.size());
}

bool AttributeBatchReader::objectRead(CK_RV rv)
{
    return rv == CKR_OK || rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE;
}

QByteArray AttributeBatchReader::value(int index) const
{
    // An index outside the list also gives a null array.
    return m_values.value(index);
}

QVector<CK_ATTRIBUTE> AttributeBatchReader::templateOfBuffers()
{
    QVector<CK_ATTRIBUTE> templ;
    templ.reserve(m_types.size());
    for (int i = 0; i < m_types.size(); ++i) {
        // The template holds pointers into m_buffers, so it is valid only until a buffer is
        // replaced.
        templ.append({m_types.at(i), m_buffers[i].data(), static_cast<CK_ULONG>(m_buffers.at(i).size())});
    }
    return templ;
}

void AttributeBatchReader::keep(const QVector<CK_ATTRIBUTE>& answered)
{
    for (const CK_ATTRIBUTE& attribute : answered) {
        // A type listed twice is matched to its first index only.
        const int index = m_types.indexOf(attribute.type);
        if (index < 0 || attribute.pValue == nullptr || !usableLength(attribute.ulValueLen) ||
            attribute.ulValueLen > static_cast<CK_ULONG>(m_buffers.at(index).size())) {
            continue;
        }
        m_values[index] = QByteArray(m_buffers.at(index).constData(), static_cast<int>(attribute.ulValueLen));
    }
}

CK_RV AttributeBatchReader::read(CK_OBJECT_HANDLE object)
{
    // Values are cleared first, so a failed read leaves every value null rather than those of the
    // previous object.
    m_values.fill(QByteArray());
    QVector<CK_ATTRIBUTE> templ = templateOfBuffers();
    const CK_RV rv =
        m_manager.getAttributeTemplate(m_session, object, templ.data(), static_cast<CK_ULONG>(templ.size()));
    // For example, CKR_ATTRIBUTE_SENSITIVE with no length set to CK_UNAVAILABLE_INFORMATION leaves
    // no way to tell which entries are valid, so the lengths are asked for instead.
    if (rv == CKR_BUFFER_TOO_SMALL || (rv != CKR_OK && objectRead(rv) && !marksUnavailable(templ))) {
        // Which value did not fit, or which attribute the object lacks, is only known by length.
        return readByLength(object);
    }
    if (objectRead(rv)) {
        keep(templ);
    }
    return rv;
}

bool AttributeBatchReader::marksUnavailable(const QVector<CK_ATTRIBUTE>& answered)
{
    for (const CK_ATTRIBUTE& attribute : answered) {
        if (attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
            return true;
        }
    }
    return false;
}

CK_RV AttributeBatchReader::readByLength(CK_OBJECT_HANDLE object)
{
    // The two calls are one operation on the session.
    const SessionLocks::Guard guard = m_manager.lockSession(m_session);
    // Null pointers with zero lengths ask only for each attribute's length.
    QVector<CK_ATTRIBUTE> lengths;
    for (CK_ATTRIBUTE_TYPE type : qAsConst(m_types)) {
        lengths.append({type, nullptr, 0});
    }
    const CK_RV lengthsRv =
        m_manager.getAttributeTemplate(m_session, object, lengths.data(), static_cast<CK_ULONG>(lengths.size()));
    if (!objectRead(lengthsRv)) {
        return lengthsRv;
    }
    // Only what the object has is asked for again.
    QVector<CK_ATTRIBUTE> values;
    for (int i = 0; i < lengths.size(); ++i) {
        const CK_ULONG length = lengths.at(i).ulValueLen;
        if (!usableLength(length)) {
            continue;
        }
        if (length > static_cast<CK_ULONG>(m_buffers.at(i).size())) {
            // The buffer grows to the reported length and keeps that size for later objects. For
            // example, 8192 bytes become 9000 after one object with a 9000-byte value.
            m_buffers[i] = QByteArray(static_cast<int>(length), '\0');
        }
        values.append({m_types.at(i), m_buffers[i].data(), length});
    }
    if (values.isEmpty()) {
        // No attribute has a usable length, so the object's answer to the length query is returned
        // with every value null.
        return lengthsRv;
    }
    const CK_RV valuesRv =
        m_manager.getAttributeTemplate(m_session, object, values.data(), static_cast<CK_ULONG>(values.size()));
    // A value that grew between the two calls (CKR_BUFFER_TOO_SMALL again) leaves the object unread.
    if (!objectRead(valuesRv)) {
        return valuesRv;
    }
    keep(values);
    // A partial length answer is reported even when the second read succeeded, because some
    // attributes were not read.
    return lengthsRv != CKR_OK ? lengthsRv : valuesRv;
}
