#include "foundation/TextHelpers.h"

#include <QLocale>
#include <ctime>

#include "foundation/LogMessage.h"

QString fromPaddedText(const char* field, int length)
{
    if (field == nullptr || length <= 0) {
        return QString();
    }
    int end = length;
    while (end > 0 && field[end - 1] == '\0') {
        --end;
    }
    return QString::fromUtf8(field, end).trimmed();
}

QString toColonHex(const QByteArray& bytes)
{
    return bytesToColonHex(bytes.constData(), bytes.size());
}

QString bytesToColonHex(const char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return QString();
    }
    QString text;
    text.reserve(length * 3);
    for (int i = 0; i < length; ++i) {
        if (i > 0) {
            text += QLatin1Char(':');
        }
        text += QStringLiteral("%1").arg(static_cast<unsigned char>(data[i]), 2, 16, QLatin1Char('0'));
    }
    return text.toUpper();
}

QString addFileExtension(const QString& fileName, const QString& extension)
{
    if (fileName.isEmpty()) {
        return QString();
    }
    // A name that holds the extension anywhere ("report.txt.bak") is taken as it is.
    if (fileName.toLower().contains(extension.toLower())) {
        return fileName;
    }
    return fileName + extension;
}

QString elideText(const QString& text, int n)
{
    if (text.size() <= n) {
        return text;
    }
    return text.left(n) + QStringLiteral("...");
}

bool laysOutTextOfItsOwn(uint code)
{
    if (QChar::category(code) == QChar::Other_Control) {
        return true;
    }
    const bool separator = code == 0x2028 || code == 0x2029;
    const bool embeddingOrOverride = code >= 0x202A && code <= 0x202E;
    const bool isolate = code >= 0x2066 && code <= 0x2069;
    return separator || embeddingOrOverride || isolate;
}

QString escapeNonPrintable(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        // Every character escaped lies in the first plane: a pair of surrogates is shown as it is,
        // an unpaired one as the replacement character.
        if (character.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            shown += character;
            shown += text.at(++i);
        } else if (character.isSurrogate()) {
            shown += QChar(QChar::ReplacementCharacter);
        } else if (!laysOutTextOfItsOwn(character.unicode())) {
            shown += character;
        } else {
            const bool oneByte = character.unicode() < 0x100;
            shown += (oneByte ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
                     QString::number(character.unicode(), 16).toUpper().rightJustified(oneByte ? 2 : 4, QLatin1Char('0'));
        }
    }
    return shown;
}

QString leftToRightIsolated(const QString& text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

QString shownForeignText(const QString& text)
{
    // Only the part that can be shown is escaped: the rest may be megabytes.
    return elideText(escapeNonPrintable(text.left(ShownForeignTextLength + 1)), ShownForeignTextLength);
}

namespace {

// The text of a date and time that are local already.
QString dateTimeText(const QDateTime& local)
{
    // The C locale's marker ends the text: "am" or "pm".
    QString text = local.toString(QStringLiteral("yyyy-MM-dd h:m:s ap"));
    text.chop(2);
    const QLocale language;
    return text + (local.time().hour() < 12 ? language.amText() : language.pmText()).toLower();
}

// The local date and time of the moment as fields, in a QDateTime that no conversion touches.
QDateTime localFields(qint64 secondsSinceEpoch)
{
    const std::time_t moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) {
        return {};
    }
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, local.tm_sec), Qt::UTC);
}

} // namespace

QString localDateTimeText(const QDateTime& moment)
{
    return dateTimeText(moment.toLocalTime());
}

QString localDateTimeText(qint64 secondsSinceEpoch)
{
    return dateTimeText(localFields(secondsSinceEpoch));
}

QDate localDateOf(qint64 secondsSinceEpoch)
{
    return localFields(secondsSinceEpoch).date();
}

int smallerOf(int a, int b)
{
    return b < a ? b : a;
}

QChar printableChar(QChar c)
{
    const ushort code = c.unicode();
    // DEL (0x7F) is a control character and would garble the dump's text column.
    if (code >= 0x21 && code <= 0x7E) {
        return c;
    }
    return QLatin1Char('.');
}

bool matchAtr(const QByteArray& atr, const QByteArray& mask, const QByteArray& pattern)
{
    if (atr == pattern) {
        return true;
    }
    if (atr.size() != pattern.size() || atr.size() != mask.size()) {
        return false;
    }
    for (int i = 0; i < atr.size(); ++i) {
        if ((mask[i] & atr[i]) != (mask[i] & pattern[i])) {
            LOG_TRACE << "It was not matched.";
            return false;
        }
    }
    LOG_TRACE << "It was matched.";
    return true;
}
