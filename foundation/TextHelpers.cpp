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

namespace {

// A character that shows as itself and nothing more: not a control (Cc, U+0085 among them), not a
// format character (Cf: direction marks, embeddings, overrides, isolates, zero-width characters),
// not a line or paragraph separator (Zl, Zp: QChar::isPrint counts them printable, yet they break
// the line like a line feed), and neither private use, unassigned nor a lone surrogate.
bool shownAsItself(uint code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return QChar::isPrint(code);
    }
}

} // namespace

QString escapeNonPrintable(const QString& text)
{
    const auto hex = [](uint code, int width) {
        return QString::number(code, 16).toUpper().rightJustified(width, QLatin1Char('0'));
    };
    QString shown;
    shown.reserve(text.size());
    // By code point, so a character outside the first plane is judged whole; an unpaired surrogate
    // arrives as the replacement character.
    for (const uint code : text.toUcs4()) {
        if (shownAsItself(code)) {
            shown += QString::fromUcs4(&code, 1);
        } else if (code < 0x100) {
            shown += QStringLiteral("\\x") + hex(code, 2);
        } else if (code < 0x10000) {
            shown += QStringLiteral("\\u") + hex(code, 4);
        } else {
            shown += QStringLiteral("\\U") + hex(code, 8);
        }
    }
    return shown;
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
