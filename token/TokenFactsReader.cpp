/*
 * Collects one slot's token facts in a single pass for the token information dialog. read() runs
 * every step in a fixed order. It reads the slot information first, since the Java Card reader
 * name is derived from it. Then it reads the token information, whose failure ends the pass,
 * followed by the applet, the user-PIN credential object, the PUK state through TokenInformation,
 * the card's ATR and the maker's model list. Each step writes into the shared m_facts, leaves
 * fields it cannot read at their starting values, and read() returns a copy. modelName is a
 * separate static step that matches the token's model field against that list.
 */
#include "token/TokenFactsReader.h"

#include <QVariant>
#include <algorithm>
#include <climits>

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "crypto/QOSManager.h"
#include "vendorabi/VendorP11.h"
#include "token/QJavaCardManager.h"
#include "token/PinTimeout.h"
#include "token/QPKCSManager.h"
#include "token/ScopedSession.h"
#include "token/TokenInformation.h"

namespace {

constexpr int Category = ModeExpert;

// The first Java Card library version that knows the recycle counter and secure messaging.
constexpr quint32 AppletFactsVersion = 8;
// Larger answers of the size queries are no applet or card information; the read is then cut here.
constexpr JC_ULONG MaxInfoSize = 64 * 1024;

// N is the field's declared size, so the whole fixed-width field, padding included, goes to
// fromPaddedText.
template <size_t N>
QString paddedText(const CK_UTF8CHAR (&field)[N])
{
    return fromPaddedText(reinterpret_cast<const char*>(field), static_cast<int>(N));
}

// A CK_ULONG above INT_MAX becomes INT_MAX instead of wrapping, so a stored 4294967295 cannot turn
// into -1, the facts' value for a count that was not read.
int clampedInt(const QVariant& value)
{
    return static_cast<int>(std::min<CK_ULONG>(value.value<CK_ULONG>(), INT_MAX));
}

// "YYYYMMDD"; anything else is no date.
QDate dateOf(const QString& text)
{
    // Eight digits pass even when they name no calendar day; QDate then comes out invalid (a month
    // of 13, say), which the caller checks.
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
        return {};
    }
    return QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.right(2).toInt());
}

} // namespace

TokenFactsReader::TokenFactsReader(QPKCSManager* manager, QJavaCardManager* javaCard, CK_SLOT_ID slot,
                                   CardAtrReader::Function readAtr)
    : m_manager(manager), m_javaCard(javaCard), m_cardReader(std::move(readAtr))
{
    // read() takes the slot from the facts, so this is the only place it is kept.
    m_facts.slot = slot;
}

TokenFactsReader::Facts TokenFactsReader::read()
{
    TRACE_SCOPE(Category);
    const CK_SLOT_ID slot = m_facts.slot;
    m_manager->getSlotInfo(slot, &m_facts.slotInfo);
    // The reader name for every Java Card call comes from the slot description, so the slot is
    // read before any applet call.
    m_reader = QJavaCardManager::readerName(m_facts.slotInfo);
    m_facts.tokenResult = m_manager->getTokenInfo(slot, &m_facts.tokenInfo);
    // Without token information the label, applet, credentials, PUK state and card facts are not
    // read at all; the caller gets the slot information and this result.
    if (m_facts.tokenResult != CKR_OK) {
        LOG_ERROR << QStringLiteral("The token information cannot be read (0x%1).").arg(hexCode(m_facts.tokenResult));
        return m_facts;
    }
    m_facts.label = paddedText(m_facts.tokenInfo.label);

    // Applet version and card info are asked whether or not the token turns out blank; blank()
    // needs the label set just above.
    getAppletInfo();
    if (!m_facts.blank()) {
        m_facts.recycleResult = getRecycleCount(m_facts.recycleCount);
        m_facts.secureMessagingResult = getSecureMessage(m_facts.secureMessaging);
    }
    // Only an initialised token is searched for a user-PIN credential object; otherwise time-out
    // and tries stay at -1 and the date invalid.
    if (m_facts.initialized()) {
        getPINObject();
    }
    // The PUK state and the card's ATR are read for blank and uninitialised tokens too.
    readPukState();
    readCard();
    // Any nonzero answer, even after some models were listed, leaves the list empty, so no model
    // can be matched from it.
    if (QOSManager::enumerateProductSmartCards(m_facts.cardModels) != 0) {
        // A list read only in part could name the wrong model.
        m_facts.cardModels.clear();
    }
    return m_facts;
}

quint32 TokenFactsReader::readSized(const std::function<quint32(unsigned char*, JC_ULONG*)>& entry,
                                    QByteArray* bytes)
{
    // The first call, with a null buffer, only reports the size; its failure ends the read before
    // any buffer is made.
    JC_ULONG size = 0;
    quint32 rv = entry(nullptr, &size);
    if (rv != 0) {
        return rv;
    }
    // A reported size above 64 KiB is cut, e.g. 70000 gives a 65536-byte buffer, and the second
    // call is told that smaller length.
    QByteArray buffer(static_cast<int>(std::min(size, MaxInfoSize)), '\0');
    JC_ULONG length = static_cast<JC_ULONG>(buffer.size());
    rv = entry(reinterpret_cast<unsigned char*>(buffer.data()), &length);
    if (rv != 0) {
        return rv;
    }
    // The library may report a length shorter than the buffer; a larger one is capped at the
    // buffer size.
    buffer.truncate(static_cast<int>(std::min<JC_ULONG>(length, static_cast<JC_ULONG>(buffer.size()))));
    *bytes = buffer;
    return 0;
}

void TokenFactsReader::getAppletInfo()
{
    TRACE_SCOPE(Category);
    char* reader = m_reader.data();
    int isJavaCard = 0;
    int initialised = 0;
    quint32 rv = m_javaCard->isAJavaCard(reader, &isJavaCard, &initialised);
    LOG_DEBUG << (isJavaCard ? "Java Card." : "Not Java Card.");
    LOG_DEBUG << (initialised ? "Card initialized." : "Card not initialized.");
    // A failed Java Card check is only logged; the applet version and card info are still asked.
    if (rv != 0) {
        LOG_WARN << QStringLiteral("Error in \"JCManager.isAJavaCard\". Error Code = %1").arg(hexCode(rv));
    }

    QByteArray version;
    rv = readSized(
        [&](unsigned char* buffer, JC_ULONG* length) {
            return m_javaCard->getAppletInfo(reader, JC_APPLET_VERSION, buffer, length);
        },
        &version);
    if (rv != 0) {
        LOG_WARN << QStringLiteral("Error in \"JCManager.getAppletInfo\". Error Code = %1").arg(hexCode(rv));
    } else if (version.size() >= 4) {
        const auto byte = [&version](int i) { return static_cast<unsigned char>(version.at(i)); };
        m_facts.appletVersion = QStringLiteral("%1.%2.%3.%4").arg(byte(0)).arg(byte(1)).arg(byte(2)).arg(byte(3));
    }
    LOG_DEBUG << "Applet Version = " << m_facts.appletVersion;
    LOG_TRACE << "Javacard version = " << m_javaCard->get_VersionJavaCard();

    QByteArray cardInfo;
    rv = readSized([&](unsigned char* buffer,
                       JC_ULONG* length) { return m_javaCard->getCardInfo(reader, buffer, length); },
                   &cardInfo);
    if (rv != 0) {
        LOG_WARN << QStringLiteral("Error in \"JCManager.getCardInfo\". Error Code = %1").arg(hexCode(rv));
        return;
    }
    // Card info is only logged, never stored in the facts.
    LOG_WARN << "Card info = " << QString::fromLatin1(cardInfo) << cardInfo.toHex(':');
}

bool TokenFactsReader::appletFactsAvailable() const
{
    const quint32 version = m_javaCard->get_VersionJavaCard();
    if (version < AppletFactsVersion) {
        LOG_ERROR << QStringLiteral("The version of javacard is minor than 8. Version is %1").arg(version);
        return false;
    }
    return true;
}

quint32 TokenFactsReader::getRecycleCount(QString& recycleCount)
{
    TRACE_SCOPE(Category);
    // The result field then holds JavaCardVersionBelow8, which tells a too-old library apart from
    // NotRead, a step never reached.
    if (!appletFactsAvailable()) {
        return JavaCardVersionBelow8;
    }
    return m_javaCard->getRecyleCount(m_reader.data(), &recycleCount);
}

quint32 TokenFactsReader::getSecureMessage(bool& secureMessaging)
{
    TRACE_SCOPE(Category);
    if (!appletFactsAvailable()) {
        return JavaCardVersionBelow8;
    }
    LOG_DEBUG << "Slot Description: " << QString::fromLatin1(m_reader.constData()).left(8);
    return m_javaCard->getSecureMessaging(m_reader.data(), &secureMessaging);
}

void TokenFactsReader::readPukState()
{
    // Flags 0 gives TokenInformation a plain starting state; its Fill opens its own session for
    // the credential objects.
    TokenInformation information(m_manager, m_javaCard, m_facts.slot, 0);
    // The token information is the one just read: only the credentials are asked again.
    information.Refresh(m_facts.slot, m_facts.tokenInfo);
    // hasPuk comes from the model rules of TokenInformation::Fill, the three PUK flags from the SO
    // credential object or else the token flags.
    m_facts.hasPuk = information.hasPuk;
    m_facts.pukFinalTry = information.soPinFinalTry;
    m_facts.pukLocked = information.soPinLocked;
    m_facts.pukCountLow = information.soPinCountLow;
}

void TokenFactsReader::getPINObject()
{
    TRACE_SCOPE(Category);
    const ScopedSession scoped(*m_manager, m_facts.slot);
    // Only a session that cannot be opened sets pinSessionFailed; a missing PIN object merely
    // leaves the PIN facts unread.
    if (!scoped.isOpen()) {
        m_facts.pinSessionFailed = true;
        return;
    }
    const CK_SESSION_HANDLE session = scoped.handle();
    CK_OBJECT_CLASS objectClass = vendorp11::CKO_AUTH_OBJECT;
    CK_ULONG authId = vendorp11::CKAID_USER_PIN;
    CK_ATTRIBUTE search[] = {
        {CKA_CLASS, &objectClass, sizeof(objectClass)},
        {vendorp11::CKA_AUTH_ID, &authId, sizeof(authId)},
    };
    QVector<CK_OBJECT_HANDLE> found;
    // The search matches the vendor credential class and the user-PIN credential id; 2 is the
    // number of entries in search.
    const quint32 searched = m_manager->findObjects(session, search, 2, &found);
    if (searched != CKR_OK || found.isEmpty()) {
        LOG_WARN << "Error retrieving the TriesRemaining on the PIN for the log entry. Error = " << searched;
        return;
    }
    // Where several objects match, only the first found is read.
    const CK_OBJECT_HANDLE pin = found.constFirst();
    // Each value is read by itself: one the token refuses leaves the others readable.
    const auto read = [&](CK_ATTRIBUTE_TYPE type, const char* name, QVariant* value) {
        const quint32 rv = m_manager->getAttributeValue(session, pin, type, value);
        if (rv != CKR_OK) {
            LOG_ERROR << QStringLiteral("Error when trying to find the value of the '%1' (0x%2).")
                             .arg(QLatin1String(name), hexCode(rv));
        }
        return rv == CKR_OK;
    };
    QVariant value;
    // Each read reuses value; it is looked at only when that read succeeded.
    if (read(vendorp11::CKA_AUTH_TIMEOUT, "CKA_AUTH_TIMEOUT", &value)) {
        const CK_ULONG stored = value.value<CK_ULONG>();
        LOG_DEBUG << "Timeout Value = " << stored;
        m_facts.timeout = PinTimeout(stored).seconds();
    } else {
        // -1 keeps an unreadable time-out apart from 0, which means none.
        m_facts.timeout = -1;
    }
    if (read(vendorp11::CKA_AUTH_LAST_CHANGE, "CKA_AUTH_LAST_CHANGE", &value)) {
        const QString text = QString::fromLatin1(value.toByteArray());
        LOG_DEBUG << "PIN change = " << text;
        // A change text that is not eight digits or names no real day leaves lastChange invalid.
        const QDate date = dateOf(text);
        if (date.isValid()) {
            m_facts.lastChange = date;
        }
    }
    if (read(vendorp11::CKA_MAX_TRY, "CKA_MAX_TRY", &value)) {
        m_facts.maxTries = clampedInt(value);
        LOG_DEBUG << "PIN MAX TRIES = " << m_facts.maxTries;
    }
    if (read(vendorp11::CKA_TRIES_REMAINING, "CKA_TRIES_REMAINING", &value)) {
        m_facts.triesRemaining = clampedInt(value);
        LOG_DEBUG << "PIN TRIES REMAINING = " << m_facts.triesRemaining;
    }
}

void TokenFactsReader::readCard()
{
    TRACE_SCOPE(Category);
    // Every card field is copied from the one check of the slot's ATR; the reader function given
    // to the constructor decides how the ATR is got.
    const CardAtrReader::Card card = m_cardReader.check(m_facts.slotInfo);
    m_facts.atrRead = card.atrRead;
    m_facts.atr = card.atr;
    m_facts.registered = card.registered;
    m_facts.registeredName = card.registeredCard.name;
    m_facts.cryptoProvider = card.registeredCard.cryptoProvider;
}

QString TokenFactsReader::modelName(const CK_TOKEN_INFO& tokenInfo, const QVector<SmartCardInfo>& cardModels)
{
    TRACE_SCOPE(Category);
    const auto* field = reinterpret_cast<const char*>(tokenInfo.model);
    const int fieldSize = static_cast<int>(sizeof(tokenInfo.model));
    // The model field's own text is the answer unless a card model matches.
    QString name = fromPaddedText(field, fieldSize);
    for (const SmartCardInfo& model : cardModels) {
        // Both byte arrays are compared as hexadecimal text, two characters per byte, and position
        // i of that text is set against character i of the model field.
        const QByteArray mask = model.atr.toHex();
        const QByteArray expected = model.atrMask.toHex();
        QString wanted;
        QString found;
        bool inRange = true;
        // Example: Mask bytes 00 12 give "0012", selecting positions 2 and 3; with Model bytes 00
        // 41 the wanted text is "41", matched when model field characters 2 and 3 are '4' and '1'.
        for (int i = 0; i < mask.size() && inRange; ++i) {
            // A '0' hex digit leaves that position unchecked.
            if (mask.at(i) == '0') {
                continue;
            }
            // A position beyond the model field or beyond the "Model" value cannot match.
            inRange = i < fieldSize && i < expected.size();
            if (inRange) {
                wanted += QLatin1Char(expected.at(i));
                found += QLatin1Char(field[i]);
            }
        }
        // A mask that selects nothing (an unreadable "Mask", say) says nothing about the token.
        if (inRange && !wanted.isEmpty() && wanted.compare(found, Qt::CaseInsensitive) == 0) {
            name = model.name;
        }
    }
    return name;
}
