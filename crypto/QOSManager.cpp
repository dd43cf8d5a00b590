/*
 * Reads the product's settings and card lists from HKEY_LOCAL_MACHINE, asks the smart-card service
 * for a reader's ATR, and takes stock of the middleware's component files and of the operating
 * system. Each public method opens its own registry key or card context and closes it before
 * returning, so nothing is kept between calls. Each method also records its outcome in the trace
 * scope's result. Both card enumerations share walkCardList, which owns the subkey loop and leaves
 * only the choice of values to a per-list callback. Registry failures come back as registry status
 * codes; the smart-card and system queries give 0 or 1.
 */
#include "crypto/QOSManager.h"

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/RegistryKey.h"
#include "foundation/Regwrapper.h"
#include "foundation/TraceScope.h"
#include "platform/system/SystemInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <string>
#include <winscard.h>

namespace {

using Regwrapper::HKEY;
using Regwrapper::TCHAR;
using RegDword = Regwrapper::DWORD;
using RegStatus = Regwrapper::LONG;

constexpr int TraceCategory = 2;

// The paths spell out Wow6432Node, so the 32-bit view is read by name.
const TCHAR ProductKey[] = u"SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0";
const TCHAR ProductCardsKey[] = u"SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0\\Cards";
const TCHAR SupportedCardsKey[] = u"SOFTWARE\\Wow6432Node\\Microsoft\\Cryptography\\Calais\\SmartCards";

// Subkey names are enumerated into a buffer of this many characters.
constexpr RegDword KeyNameCapacity = 260;
// A product card's Model and Mask values are each read with at most 16 bytes.
constexpr RegDword ProductCardValueCapacity = 16;
// A registered ATR or mask may be as long as an ATR can be; the registration stores what the
// reader reported.
constexpr RegDword SupportedCardAtrCapacity = MAX_ATR_SIZE;
// Room in bytes for the Crypto Provider value, which is text rather than an ATR.
constexpr RegDword CryptoProviderCapacity = 1024;
// The reader name travels in a 200-character buffer with its terminator.
constexpr int ReaderNameLimit = 199;

// A component file and its untranslated description; an empty description is never translated and
// shows as empty text.
struct Component
{
    const char* fileName;
    const char* description;
};

// enumerateLibrariesInfos reports the components in this order.
const Component Components[] = {
    {"libbrondelcng.so", ""},
    {"libbrondelcsp1.so", QT_TRANSLATE_NOOP("QObject", "CSP Library")},
    {"libbrondeldl1.so", QT_TRANSLATE_NOOP("QObject", "Common Dialogs")},
    {"libbrondeljc1.so", QT_TRANSLATE_NOOP("QObject", "Java Card Handling Library")},
    {"libbrondelp11.so", QT_TRANSLATE_NOOP("QObject", "PKCS #11 Cryptoki Library")},
    {"libbrondelp11w.so", QT_TRANSLATE_NOOP("QObject", "PKCS #11 Library wrapper with automatic login")},
    {"libbrondeltask.so", QT_TRANSLATE_NOOP("QObject", "Task Manager")},
    {"libbrondelsm1.so", QT_TRANSLATE_NOOP("QObject", "Secure Messaging Library")},
    {"libbrondelkit1.so", QT_TRANSLATE_NOOP("QObject", "Kit Library")},
    {"libbrondelcp1.so", QT_TRANSLATE_NOOP("QObject", "Tarnwick Credential Provider")},
    {"libbrondelrwcm1.so", QT_TRANSLATE_NOOP("QObject", "Read-write card-module (pkcs#15 compliant)")},
};

// Only logs; callers set the scope's result to InvalidFormat themselves before calling it.
void logInvalidFormat()
{
    LOG_ERROR << QStringLiteral("Error reading the value from registry:(0x%1)").arg(hexCode(InvalidFormat));
}

// One pass over the subkeys of a card list: every subkey that opens becomes a record filled by
// `read`. A missing list is an empty list.
int walkCardList(const TCHAR* listKey, QVector<SmartCardInfo>& cards,
                 const std::function<void(const RegistryKey&, SmartCardInfo&)>& read)
{
    RegistryKey list;
    const RegStatus opened = list.open(Regwrapper::HKEY_LOCAL_MACHINE, listKey);
    if (opened != Regwrapper::ERROR_SUCCESS) {
        // A missing list reads as empty and gives 0. Any other open failure is returned as it is,
        // with nothing appended.
        return opened == Regwrapper::ERROR_FILE_NOT_FOUND ? 0 : opened;
    }
    // Enumeration runs until ERROR_NO_MORE_ITEMS. An enumeration error ends it early and is
    // returned, and the records already appended stay in `cards`.
    for (RegDword index = 0;; ++index) {
        TCHAR name[KeyNameCapacity];
        // The length goes in as the buffer's capacity and comes back as the name's length, so it
        // is reset on every pass.
        RegDword length = KeyNameCapacity;
        const RegStatus status = Regwrapper::enumKey(list.get(), index, name, &length);
        if (status == Regwrapper::ERROR_NO_MORE_ITEMS) {
            return 0;
        }
        if (status != Regwrapper::ERROR_SUCCESS) {
            return status;
        }
        RegistryKey card;
        // A subkey that cannot be opened is skipped without a record and without ending the walk.
        if (card.open(list.get(), name) != Regwrapper::ERROR_SUCCESS) {
            continue;
        }
        SmartCardInfo info;
        info.name = QString::fromUtf16(name, static_cast<int>(length));
        // The record is named and appended even when `read` could not fill its values.
        read(card, info);
        cards.append(info);
    }
}

} // namespace

QString QOSManager::getStringInRegistry(const char* valueName)
{
    TRACE_SCOPE(TraceCategory);
    RegistryKey key;
    scope.result = key.open(Regwrapper::HKEY_LOCAL_MACHINE, ProductKey);
    if (scope.result != Regwrapper::ERROR_SUCCESS) {
        return {};
    }
    QByteArray data;
    RegDword type = 0;
    // readWhole takes the value whatever its length and reports its registry type, which is
    // checked next.
    scope.result = key.readWhole(QString::fromLatin1(valueName), &data, &type);
    if (scope.result != Regwrapper::ERROR_SUCCESS) {
        return {};
    }
    // Any other type, such as REG_DWORD, is refused with InvalidFormat rather than converted.
    if (type != Regwrapper::REG_SZ && type != Regwrapper::REG_EXPAND_SZ) {
        scope.result = static_cast<int>(InvalidFormat);
        logInvalidFormat();
        return {};
    }
    return RegistryKey::text(data);
}

unsigned QOSManager::getIntegerInRegistry(const char* valueName)
{
    TRACE_SCOPE(TraceCategory);
    RegistryKey key;
    scope.result = key.open(Regwrapper::HKEY_LOCAL_MACHINE, ProductKey);
    if (scope.result != Regwrapper::ERROR_SUCCESS) {
        return 0;
    }
    QByteArray data;
    RegDword type = 0;
    scope.result = key.readWhole(QString::fromLatin1(valueName), &data, &type);
    if (scope.result != Regwrapper::ERROR_SUCCESS) {
        return 0;
    }
    if (type != Regwrapper::REG_DWORD) {
        scope.result = static_cast<int>(InvalidFormat);
        logInvalidFormat();
        return 0;
    }
    // A REG_DWORD of any other length gives 0, while the scope keeps ERROR_SUCCESS.
    if (data.size() != 4) {
        return 0;
    }
    unsigned number = 0;
    // The stored bytes are little-endian, so the loop starts at the last byte: 78 56 34 12 gives
    // 0x12345678.
    for (int i = 3; i >= 0; --i) {
        number = (number << 8) | static_cast<unsigned char>(data[i]);
    }
    return number;
}

int QOSManager::enumerateProductSmartCards(QVector<SmartCardInfo>& cards)
{
    TRACE_SCOPE(TraceCategory);
    // A value that cannot be read is logged as an error, and the walk goes on to the next value
    // and card.
    const auto readField = [](const RegistryKey& card, const char* valueName, QByteArray& field) {
        const RegStatus status = card.read(QString::fromLatin1(valueName), ProductCardValueCapacity, &field);
        if (status != Regwrapper::ERROR_SUCCESS) {
            LOG_ERROR << QStringLiteral("Error in QueryValue. Error = %1").arg(hexCode(status));
        }
    };
    scope.result = walkCardList(ProductCardsKey, cards, [&](const RegistryKey& card, SmartCardInfo& info) {
        readField(card, "Model", info.atrMask);
        readField(card, "Mask", info.atr);
    });
    return scope.result;
}

int QOSManager::enumerateSupportedSmartCards(QVector<SmartCardInfo>& cards)
{
    TRACE_SCOPE(TraceCategory);
    // Many registered cards lack one of these values; that is worth a debug line, not an error.
    const auto readField = [](const RegistryKey& card, const SmartCardInfo& info, const char* valueName,
                              RegDword capacity, QByteArray& field) {
        const RegStatus status = card.read(QString::fromLatin1(valueName), capacity, &field);
        if (status != Regwrapper::ERROR_SUCCESS) {
            LOG_DEBUG << QStringLiteral("Error in QueryValue. Error = %1").arg(hexCode(status)) << info.name
                      << valueName;
        }
    };
    scope.result = walkCardList(SupportedCardsKey, cards, [&](const RegistryKey& card, SmartCardInfo& info) {
        readField(card, info, "ATR", SupportedCardAtrCapacity, info.atr);
        readField(card, info, "ATRMask", SupportedCardAtrCapacity, info.atrMask);
        QByteArray provider;
        readField(card, info, "Crypto Provider", CryptoProviderCapacity, provider);
        info.cryptoProvider = RegistryKey::text(provider);
    });
    return scope.result;
}

int QOSManager::getSmartCardInfo(QString readerName, QByteArray& atr)
{
    TRACE_SCOPE(TraceCategory);
    SCARDCONTEXT context = 0;
    // The context is per user. When it cannot be had, the call ends with 1 before the name is even
    // checked.
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        LOG_ERROR << "Failed attempt to communicate with the card.";
        scope.result = 1;
        return 1;
    }
    // Stays 1 unless the ATR is read, so every failure below reports 1 and leaves `atr` as the
    // caller passed it.
    int result = 1;
    // A cut name could name another reader, so a name that does not fit is refused.
    if (readerName.size() <= ReaderNameLimit && !readerName.contains(QChar(0))) {
        const QByteArray reader = readerName.toUtf8();
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
        // Either T0 or T1 is accepted. Shared mode leaves the reader open to other applications.
        if (SCardConnect(context, reader.constData(), SCARD_SHARE_SHARED,
                         SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol) == SCARD_S_SUCCESS) {
            BYTE buffer[MAX_ATR_SIZE];
            DWORD atrLength = sizeof buffer;
            DWORD state = 0;
            // With no reader-name buffer and a length of 0, the call fills in only state, protocol
            // and the ATR.
            DWORD readerLength = 0;
            if (SCardStatus(card, nullptr, &readerLength, &state, &protocol, buffer, &atrLength) ==
                    SCARD_S_SUCCESS &&
                atrLength <= sizeof buffer) {
                atr = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<int>(atrLength));
                result = 0;
            }
            // The card is left as it is, neither reset nor ejected.
            SCardDisconnect(card, SCARD_LEAVE_CARD);
        }
    }
    // Also logged on failure, when it shows the bytes the caller passed in.
    LOG_DEBUG << "ATR = " << atr.toHex();
    // Reached on every path after the context was established, so it is always released.
    SCardReleaseContext(context);
    scope.result = result;
    return result;
}

int QOSManager::enumerateLibrariesInfos(QVector<LibraryInfo>& libraries)
{
    TRACE_SCOPE(TraceCategory);
    const QString folder = QString::fromStdString(Platform::systemDirectory()) + QLatin1Char('/');
    for (const Component& component : Components) {
        LibraryInfo info;
        info.fileName = QString::fromLatin1(component.fileName);
        info.path = folder + info.fileName;
        LOG_DEBUG << "Path:" << info.path;
        // An empty description is not passed to translate and stays empty, as for the first entry.
        info.description = *component.description
                               ? QCoreApplication::translate("QObject", component.description)
                               : QString();
        // A missing file is still listed, marked not present and without a version.
        info.present = QFile::exists(info.path);
        if (info.present) {
            info.version = getLibraryVersion(info.path);
        }
        libraries.append(info);
    }
    return 0;
}

int QOSManager::getOSInformation(OSInformation& information)
{
    TRACE_SCOPE(TraceCategory);
    Platform::OsInfo system;
    // On failure `information` is left unchanged.
    if (!Platform::osInfo(system)) {
        scope.result = 1;
        return 1;
    }
    information.name = QString::fromStdString(system.name);
    information.version = QString::fromStdString(system.version);
    information.architecture = QString::fromStdString(system.architecture);
    scope.result = 0;
    return 0;
}

// The version text comes from Platform::fileVersion without change; an empty result passes through
// as empty.
QString getLibraryVersion(QString path)
{
    TRACE_SCOPE(TraceCategory);
    return QString::fromStdString(Platform::fileVersion(path.toStdString()));
}
