/*
 * Turns the Java Card library's raw answers into what the program shows. Most operations open a
 * trace scope, go through the wrapper's locked call-throughs and record their outcome with
 * recorded(). The recycle count takes two steps: a size query, then a read of the counter. The
 * secure-messaging flag also takes two: an address query, then a bounded DER copy whose bits are
 * unpacked. Library errors pass through unchanged; InvalidFormat marks answers too short or
 * malformed to read.
 */
#include "token/QJavaCardManager.h"

#include <QVector>

#include "crypto/asn1/byte_buffer.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/ThreadHandover.h"

namespace {

constexpr int Category = ModeExpert;
constexpr int SecureMessagingFlagCount = 24;

// Stores the code in the scope so the trace shows the outcome, and hands it back unchanged so
// callers can write return recorded(scope, …).
quint32 recorded(TraceScope& scope, quint32 rv)
{
    scope.result = static_cast<int>(rv);
    return rv;
}

// The library answers the secure-messaging question with an address and a size. Only the DER
// element at that address is read, and only when its header and contents lie within the size: a
// length byte that claims more would otherwise send the copy past the library's buffer.
bool copyDerElement(const unsigned char* data, JC_ULONG size, QByteArray* out)
{
    // Needs at least the tag byte and the first length byte. In short form a second byte of 0x05
    // means 5 contents bytes and needs a size of at least 7. With 0x81 the length comes from one
    // more byte, so 0x81 0x20 means 32 and needs 35. With 0x82 it comes from two big-endian bytes,
    // so 0x82 0x01 0x00 means 256 and needs 260. 0x80 and 0x83 upward are refused.
    if (!data || size < 2) {
        return false;
    }
    quint64 header = 2;
    quint64 contents = data[1];
    if (data[1] == 0x81) {
        if (size < 3) {
            return false;
        }
        header = 3;
        contents = data[2];
    } else if (data[1] == 0x82) {
        if (size < 4) {
            return false;
        }
        header = 4;
        contents = (quint64{data[2]} << 8) | data[3];
    } else if (data[1] >= 0x80) {
        return false;
    }
    // The sum is at most 4 + 65535 in 64 bits, so neither this check nor the int cast below can
    // overflow.
    if (header + contents > size) {
        return false;
    }
    *out = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(header + contents));
    return true;
}

} // namespace

QJavaCardManager::QJavaCardManager() = default;

QJavaCardManager::~QJavaCardManager()
{
    // Token work whose owner went first may still be using this binding: it ends before the binding.
    ThreadHandover::joinAll();
}

QByteArray QJavaCardManager::readerName(const CK_SLOT_INFO& slotInfo)
{
    return fromPaddedText(reinterpret_cast<const char*>(slotInfo.slotDescription),
                          static_cast<int>(sizeof(slotInfo.slotDescription)))
        .toLatin1();
}

quint32 QJavaCardManager::getAppletInfo(char* reader, unsigned int kind, unsigned char* buffer,
                                        JC_ULONG* length)
{
    TRACE_SCOPE(Category);
    return recorded(scope, JC_GetAppletInfo(reader, kind, buffer, length));
}

quint32 QJavaCardManager::getCardInfo(char* reader, unsigned char* buffer, JC_ULONG* length)
{
    TRACE_SCOPE(Category);
    return recorded(scope, JC_GetCardInfo(reader, buffer, length));
}

quint32 QJavaCardManager::getCardKey(char* reader, unsigned char* buffer, JC_ULONG* length)
{
    TRACE_SCOPE(Category);
    return recorded(scope, JC_GetCardKey(reader, buffer, length));
}

quint32 QJavaCardManager::getRecyleCount(char* reader, QString* text)
{
    TRACE_SCOPE(Category);
    JC_ULONG length = 0;
    quint32 rv = getAppletInfo(reader, JC_APPLET_RECYCLE_COUNTER, nullptr, &length);
    if (rv != 0) {
        LOG_ERROR << QStringLiteral("Error getting recycle count value (getting size). Error Code = %1")
                         .arg(hexCode(rv));
        return recorded(scope, rv);
    }
    // At least two elements, so counter[0] and counter[1] stay inside the vector; the length the
    // library writes back is checked below.
    QVector<unsigned char> counter(static_cast<int>(qMax<JC_ULONG>(length, 2)), 0);
    rv = getAppletInfo(reader, JC_APPLET_RECYCLE_COUNTER, counter.data(), &length);
    if (rv != 0) {
        LOG_ERROR << QStringLiteral("Error getting recycle count value . Error Code = %1").arg(hexCode(rv));
        return recorded(scope, rv);
    }
    if (length < 2) {
        LOG_ERROR << QStringLiteral("Error getting recycle count value . Error Code = %1")
                         .arg(hexCode(InvalidFormat));
        return recorded(scope, InvalidFormat);
    }
    // With 3 and 10 the text reads "Used 3 / Maximum 9". Once used reaches maximum nothing is
    // written, yet 0 is still returned.
    const int used = counter[0];
    const int maximum = counter[1];
    if (used < maximum) {
        *text = tr("Used %1 / Maximum %2").arg(used).arg(maximum - 1);
        LOG_DEBUG << "Recycle Count = " << *text;
    }
    return recorded(scope, 0);
}

quint32 QJavaCardManager::getSecureMessaging(char* reader, bool* enabled)
{
    TRACE_SCOPE(Category);
    // The buffer handed over is the pointer variable itself, sized as a pointer. The library
    // writes an address into it, and the length it writes back is taken as the size of the data at
    // that address, which copyDerElement checks against.
    unsigned char* address = nullptr;
    JC_ULONG length = sizeof(address);
    const quint32 rv = getAppletInfo(reader, JC_APPLET_SECURE_MESSAGING,
                                     reinterpret_cast<unsigned char*>(&address), &length);
    if (rv != 0) {
        LOG_ERROR
            << QStringLiteral("Error getting secure messaging value . Error Code = %1").arg(hexCode(rv));
        return recorded(scope, rv);
    }
    QByteArray der;
    if (!copyDerElement(address, length, &der)) {
        LOG_ERROR << QStringLiteral("Error getting secure messaging value . Error Code = %1")
                         .arg(hexCode(InvalidFormat));
        return recorded(scope, InvalidFormat);
    }

    const asn1_cv::byte_buffer element(der.constData(), static_cast<unsigned>(der.size()));
    // Zero-initialised, so any flag that UnpackBits leaves unwritten reads as clear.
    bool flags[SecureMessagingFlagCount] = {};
    element.GetContents().UnpackBits(SecureMessagingFlagCount, flags);
    if (!flags[SecureMessagingFlagA] && !flags[SecureMessagingFlagB]) {
        *enabled = false;
        LOG_DEBUG << "Token has not secure message.";
    } else {
        *enabled = true;
        LOG_DEBUG << "Token has secure message enable";
    }
    return recorded(scope, 0);
}

quint32 QJavaCardManager::get_VersionJavaCard() const
{
    TRACE_SCOPE(Category);
    return get_Version();
}

quint32 QJavaCardManager::isAJavaCard(char* reader, int* isJavaCard, int* cardInitialised)
{
    TRACE_SCOPE(Category);
    LOG_TRACE << "WIN32";
    return recorded(scope, JC_IsAJavaCard(reader, isJavaCard, cardInitialised));
}

quint32 QJavaCardManager::recycleToken(char* reader)
{
    TRACE_SCOPE(Category);
    // get_Version reports 0 while no library is loaded, so that case also ends in NotSupported
    // without a call; a library of version 6 goes on to JC_TerminateCurrentApp.
    if (get_Version() <= LastVersionWithoutRecycling) {
        return recorded(scope, NotSupported);
    }
    return recorded(scope, JC_TerminateCurrentApp(reader));
}
