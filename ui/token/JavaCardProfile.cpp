/*
 * Reads a known card's profile values from the registry into an ordered list, and turns such a
 * list and a card's smart-card entry into REGEDIT4 text. ProfileReader appends each value that can
 * be read within its byte limit to the caller's vector, so the order of read's calls is the output
 * order. registryFile writes a header for each key, then one line group per value, in hex, dword
 * or string form according to its Kind. Every line ends in CR LF.
 */
#include "ui/token/JavaCardProfile.h"

#include <QStringList>

namespace {

using Kind = JavaCardProfile::Kind;
using Value = JavaCardProfile::Value;

const char SmartCardsKey[] = "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards";
const char NameValue[] = "Name";

// Byte limits passed to RegistryKey::read; NoLimit (0) selects readWhole instead, with no cap.
constexpr Regwrapper::DWORD KeyLimit = 16;
constexpr Regwrapper::DWORD SignatureLimit = 128;
constexpr Regwrapper::DWORD NumberLimit = 4;
constexpr Regwrapper::DWORD NoLimit = 0;
// Numbered values run from suffix 1 to 9, for example "AppletSignature1" to "AppletSignature9".
constexpr int NumberedCount = 9;

// Registry files keep their lines within 80 columns: a further ",xx" that would make a line 79
// characters or longer starts a new one.
constexpr int HexWrapColumn = 79;

const char* const CardKeys[] = {"AE key", "MAC key", "KEK key", "Master key"};
const char* const Numbers[] = {
    "Diversification",
    "C6load",
    "C6inst",
    "C7load",
    "C7inst",
    "C8load",
    "C8inst",
    "Key set version",
    "Garbage collector",
    "Block size",
    "Chip manufacturer",
    "Chip type",
    "AppletType",
    "AppletType1",
    "AppletType2",
    "AppletType3",
    "AppletType4",
    "AppletType5",
    "AppletType6",
    "AppletType7",
    "AppletType8",
    "AppletType9",
};

class ProfileReader
{
public:
    // Holds references: the key and the vector must outlive the reader, which appends to the
    // caller's vector.
    ProfileReader(const RegistryKey& known, QVector<Value>& values) : m_known(known), m_values(values) {}

    // False when the value cannot be read within its limit (it is then left out).
    bool take(const QString& name, Kind kind, Regwrapper::DWORD limit)
    {
        // The type stays 0 until the read fills it in; on failure the value is dropped.
        Value value{name, kind, 0, QByteArray()};
        const Regwrapper::LONG status = limit == NoLimit
                                            ? m_known.readWhole(name, &value.data, &value.type)
                                            : m_known.read(name, limit, &value.data, &value.type);
        if (status != Regwrapper::ERROR_SUCCESS) {
            return false;
        }
        m_values.append(value);
        return true;
    }

    void takeNumbered(const QString& stem, Kind kind, Regwrapper::DWORD limit, bool stopAtFirstMissing)
    {
        for (int i = 1; i <= NumberedCount; ++i) {
            // With stopAtFirstMissing, a missing "AppletSignature3" leaves 4 to 9 unread; without
            // it every suffix is tried and gaps are skipped.
            if (!take(stem + QString::number(i), kind, limit) && stopAtFirstMissing) {
                return;
            }
        }
    }

private:
    const RegistryKey& m_known;
    QVector<Value>& m_values;
};

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString hexByte(char byte)
{
    // The cast to unsigned char makes byte 0xF0 print as "F0" rather than as a negative number;
    // the width pads it to two digits.
    return QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
}

// "name"=hex:xx,xx,... with the long form's continuation lines.
QString binaryLines(const QString& name, const QByteArray& data)
{
    QString text = quoted(name) + QStringLiteral("=hex:");
    int lineStart = 0;
    for (int i = 0; i < data.size(); ++i) {
        // The first byte follows "=hex:" with no comma.
        if (i == 0) {
            text += hexByte(data[i]);
            continue;
        }
        // Breaks when appending ",xx" (three characters) would bring the current line to 79 or
        // more: a line of 76 ends with ",\" and the byte starts the next line after two spaces.
        // lineStart is set after CR LF, so the indent counts toward the new line.
        if (text.size() - lineStart + 3 >= HexWrapColumn) {
            text += QStringLiteral(",\\\r\n");
            lineStart = text.size();
            text += QStringLiteral("  ") + hexByte(data[i]);
            continue;
        }
        text += QLatin1Char(',') + hexByte(data[i]);
    }
    return text + QStringLiteral("\r\n");
}

// The ATR and its mask stay on one line however long they are.
QString oneLineBinary(const QString& name, const QByteArray& data)
{
    QStringList bytes;
    for (const char byte : data) {
        bytes << hexByte(byte);
    }
    return quoted(name) + QStringLiteral("=hex:") + bytes.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// Up to four bytes, little-endian, whatever the stored type.
QString numberLine(const QString& name, const QByteArray& data)
{
    quint32 number = 0;
    // Reads from the last byte to the first, so data[0] is the lowest byte: bytes 01 02 give
    // 0x0201, written "00000201".
    for (int i = data.size() - 1; i >= 0; --i) {
        number = (number << 8) | static_cast<unsigned char>(data[i]);
    }
    const QString digits = QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')).toUpper();
    return quoted(name) + QStringLiteral("=dword:") + digits + QStringLiteral("\r\n");
}

QString textLine(const QString& name, const QString& text)
{
    return quoted(name) + QLatin1Char('=') + quoted(text) + QStringLiteral("\r\n");
}

QString valueLines(const Value& value)
{
    // Text falls through to the shared return below.
    switch (value.kind) {
    case Kind::Binary:
        return binaryLines(value.name, value.data);
    case Kind::Number:
        return numberLine(value.name, value.data);
    case Kind::Text:
        break;
    }
    return textLine(value.name, RegistryKey::text(value.data));
}

QString header(const QString& path)
{
    return QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\r\n").arg(path);
}

} // namespace

const char JavaCardProfile::ProfileBase[] = "SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards";
const char JavaCardProfile::FallbackProfileBase[] = "SOFTWARE\\Brondel\\Tarnwick\\1.0.9\\Java Card\\Cards";

QVector<Value> JavaCardProfile::read(const RegistryKey& known, Order order, const QString& newName)
{
    QVector<Value> values;
    ProfileReader reader(known, values);
    // Card keys come first, each at most 16 bytes; one that cannot be read is skipped.
    for (const char* key : CardKeys) {
        reader.take(QString::fromLatin1(key), Kind::Binary, KeyLimit);
    }
    // The copy puts CAinst right after the card keys; the export puts it after "Key-set
    // signature". It is read without a limit.
    if (order == Order::Copy) {
        reader.take(QStringLiteral("CAinst"), Kind::Binary, NoLimit);
    }
    reader.take(QStringLiteral("AppletSignature"), Kind::Binary, SignatureLimit);
    // The unnumbered signature is tried on its own, then the numbered ones up to the first
    // missing.
    reader.takeNumbered(QStringLiteral("AppletSignature"), Kind::Binary, SignatureLimit, true);
    reader.take(QStringLiteral("Key-set signature"), Kind::Binary, SignatureLimit);
    if (order == Order::Export) {
        reader.take(QStringLiteral("CAinst"), Kind::Binary, NoLimit);
    }
    for (const char* number : Numbers) {
        reader.take(QString::fromLatin1(number), Kind::Number, NumberLimit);
    }
    // "Name" is not read from the known card: it carries the new card's name as REG_SZ data, after
    // the numbers.
    values.append(
        {QString::fromLatin1(NameValue), Kind::Text, Regwrapper::REG_SZ, RegistryKey::textData(newName)});
    reader.take(QStringLiteral("AppletPath"), Kind::Text, NoLimit);
    // Every numbered path is tried, so one that is missing does not stop the later ones.
    reader.takeNumbered(QStringLiteral("AppletPath"), Kind::Text, NoLimit, false);
    reader.take(QStringLiteral("UNIXAppletPath"), Kind::Text, NoLimit);
    return values;
}

QString JavaCardProfile::registryFile(const QString& profilePath, const QVector<Value>& values,
                                      const SmartCardInfo& card)
{
    // The REGEDIT4 line and a blank line come before the profile key.
    QString text = QStringLiteral("REGEDIT4\r\n\r\n") + header(profilePath);
    for (const Value& value : values) {
        text += valueLines(value);
    }
    // A blank line separates the profile from the smart-card entry of the card's name.
    text += QStringLiteral("\r\n") + header(smartCardEntryPath(card.name));
    // ATR and mask use oneLineBinary, so they are never wrapped.
    text += oneLineBinary(QStringLiteral("ATR"), card.atr);
    text += oneLineBinary(QStringLiteral("ATRMask"), card.atrMask);
    text += textLine(QStringLiteral("Crypto Provider"), card.cryptoProvider);
    return text;
}

QString JavaCardProfile::smartCardEntryPath(const QString& name)
{
    // The name becomes the last key component; PutOnlyData::nameProblem keeps backslashes out of
    // it.
    return QString::fromLatin1(SmartCardsKey) + QLatin1Char('\\') + name;
}
