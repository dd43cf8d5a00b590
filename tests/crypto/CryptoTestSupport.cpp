/*
 * Reads test fixtures and parses the text reports that openssl prints (certificate dumps,
 * fingerprint and modulus oracles, RSA key dumps, verify codes) into values that tests can compare
 * against. Every parser reads its input through fixtureLines. certificateText first matches single
 * lines with regexes, then reads indented sections with nameBlock and lineAfter. runOpenssl runs
 * the openssl binary with OPENSSL_CONF set to a fixture config and returns its merged output. A
 * missing fixture or a failed openssl run is reported with ADD_FAILURE and gives an empty result,
 * so the test keeps running.
 */
#include "tests/crypto/CryptoTestSupport.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace cryptotest {

namespace {

// Column of the first non-whitespace character; a blank or all-whitespace line gives -1, which is
// below any header's indent and so ends an indented block.
int indentOf(const QString& line)
{
    return static_cast<int>(line.indexOf(QRegularExpression("\\S")));
}

// The entries printed one per line under "Subject:" or "Issuer:" (sep_multiline), up to the next
// line that is not indented further than the header.
QList<QPair<QString, QString>> nameBlock(const QStringList& lines, const QString& header)
{
    QList<QPair<QString, QString>> entries;
    const int start =
        lines.indexOf(QRegularExpression("^\\s*" + QRegularExpression::escape(header) + "\\s*$"));
    if (start < 0) {
        return entries;
    }
    // Stops at the first line that is not indented deeper than the header, a blank line included.
    for (int i = start + 1; i < lines.size() && indentOf(lines.at(i)) > indentOf(lines.at(start)); ++i) {
        const QString entry = lines.at(i).trimmed();
        // An entry with no '=' gives -1 here, so both left and mid return the whole entry.
        const int equals = entry.indexOf('=');
        entries << qMakePair(entry.left(equals), entry.mid(equals + 1));
    }
    return entries;
}

// Keeps every match in order, so a repeated attribute returns several values.
QStringList valuesOf(const QList<QPair<QString, QString>>& entries, const QString& longName)
{
    QStringList values;
    for (const auto& entry : entries) {
        if (entry.first == longName) {
            values << entry.second;
        }
    }
    return values;
}

// Matches the first line whose trimmed text starts with header and returns the trimmed line after
// it; a header on the last line, or no header at all, gives an empty string.
QString lineAfter(const QStringList& lines, const QString& header)
{
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).trimmed().startsWith(header)) {
            return lines.at(i + 1).trimmed();
        }
    }
    return {};
}

} // namespace

QString fixturePath(const QString& name)
{
    // The fixture directory macro is a string literal joined to "/" at compile time.
    return QStringLiteral(KEYSTEAD_CRYPTO_FIXTURES "/") + name;
}

QByteArray readFixture(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return file.readAll();
}

QStringList fixtureLines(const QString& name)
{
    QStringList lines = QString::fromUtf8(readFixture(name)).split('\n');
    // A final newline leaves an empty last element, e.g. "a\nb\n" splits to "a", "b", "".
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QByteArray fromHexText(QString text)
{
    // "AB:cd\n 01" becomes "ABcd01", which decodes to bytes 0xAB 0xCD 0x01.
    text.remove(':').remove(QRegularExpression("\\s"));
    return QByteArray::fromHex(text.toLatin1());
}

CertificateOracle certificateOracle(const QString& name)
{
    CertificateOracle oracle;
    for (const QString& line : fixtureLines(name + ".oracle")) {
        // The value is everything after the first '='. Fingerprint labels match in any case, the
        // other labels only exactly; unknown lines are ignored and a repeated label overwrites the
        // earlier value.
        const QString value = line.mid(line.indexOf('=') + 1);
        if (line.startsWith("sha1 Fingerprint=", Qt::CaseInsensitive)) {
            oracle.sha1 = fromHexText(value);
        } else if (line.startsWith("md5 Fingerprint=", Qt::CaseInsensitive)) {
            oracle.md5 = fromHexText(value);
        } else if (line.startsWith("serial=")) {
            oracle.serial = fromHexText(value);
        } else if (line.startsWith("Modulus=")) {
            oracle.modulus = fromHexText(value);
        } else if (line.startsWith("PublicKeyBits=")) {
            oracle.publicKeyBits = fromHexText(value);
        }
    }
    return oracle;
}

QStringList CertificateText::subjectValues(const QString& longName) const
{
    return valuesOf(subject, longName);
}

QStringList CertificateText::issuerValues(const QString& longName) const
{
    return valuesOf(issuer, longName);
}

CertificateText certificateText(const QString& name)
{
    const QStringList lines = fixtureLines(name + ".text");
    CertificateText text;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        QRegularExpressionMatch match;
        // Each trimmed line is tried against these patterns in order, and the first match wins.
        if ((match = QRegularExpression("^Version: (\\d+) ").match(line)).hasMatch()) {
            text.version = match.captured(1).toInt();
        } else if ((match = QRegularExpression("^OCSP - URI:(.*)$").match(line)).hasMatch()) {
            text.ocspUrls << match.captured(1);
        } else if ((match = QRegularExpression("^Not Before: (.*)$").match(line)).hasMatch()) {
            text.notBefore = match.captured(1);
        } else if ((match = QRegularExpression("^Not After : (.*)$").match(line)).hasMatch()) {
            text.notAfter = match.captured(1);
        } else if ((match = QRegularExpression("^Public Key Algorithm: (.*)$").match(line)).hasMatch()) {
            text.publicKeyAlgorithm = match.captured(1);
        } else if ((match = QRegularExpression("^Public-Key: \\((\\d+) bit\\)$").match(line)).hasMatch()) {
            text.publicKeyBits = match.captured(1).toInt();
        } else if ((match = QRegularExpression("^Exponent: \\d+ \\(0x([0-9a-f]+)\\)$").match(line))
                       .hasMatch()) {
            QString hex = match.captured(1);
            // An odd-length hex string is padded so the bytes line up, e.g. "10001" becomes
            // "010001", which decodes to 01 00 01.
            if (hex.size() % 2 != 0) {
                hex.prepend('0');
            }
            text.exponent = QByteArray::fromHex(hex.toLatin1());
        }
    }
    // Extension headers sit at one indent below "X509v3 extensions:".
    const int extensionsAt = lines.indexOf(QRegularExpression("^\\s*X509v3 extensions:\\s*$"));
    if (extensionsAt >= 0) {
        // Extension headers sit exactly four columns deeper. Deeper lines are their values and are
        // not counted, and the first shallower line ends the section.
        const int indent = indentOf(lines.at(extensionsAt)) + 4;
        for (int i = extensionsAt + 1; i < lines.size(); ++i) {
            const int at = indentOf(lines.at(i));
            if (at < indent) {
                break;
            }
            if (at == indent) {
                ++text.extensionCount;
            }
        }
    }
    text.subject = nameBlock(lines, "Subject:");
    text.issuer = nameBlock(lines, "Issuer:");
    const QString usages = lineAfter(lines, "X509v3 Key Usage:");
    if (!usages.isEmpty()) {
        // openssl lists usages on one line separated by ", ".
        text.keyUsage = usages.split(", ");
    }
    const QString purposes = lineAfter(lines, "X509v3 Extended Key Usage:");
    if (!purposes.isEmpty()) {
        text.extendedKeyUsage = purposes.split(", ");
    }
    return text;
}

QMap<QString, QByteArray> rsaKeyText(const QString& name)
{
    QMap<QString, QByteArray> components;
    QString current;
    QString hex;
    // Saves the hex gathered so far under the current label, if there is one, then resets both for
    // the next component.
    const auto flush = [&] {
        if (!current.isEmpty()) {
            components.insert(current, fromHexText(hex));
        }
        current.clear();
        hex.clear();
    };
    for (const QString& line : fixtureLines(name)) {
        // An unindented line starts a new label. Only a label ending in ':' collects the indented
        // hex below it, e.g. "modulus:" gives "modulus"; "publicExponent: 65537 (0x10001)" is
        // skipped.
        if (!line.startsWith(' ')) {
            flush();
            const QString label = line.section(':', 0, 0);
            if (line.trimmed().endsWith(':')) {
                current = label;
            }
            continue;
        }
        hex += line.trimmed();
    }
    flush();
    // openssl prints a leading 00 when the top bit is set; the component itself has none.
    for (auto it = components.begin(); it != components.end(); ++it) {
        // Removes every leading zero byte, not only one.
        while (it->startsWith('\0')) {
            it->remove(0, 1);
        }
    }
    return components;
}

QDateTime opensslDate(const QString& text)
{
    // simplified collapses the double space in "Jan  5 ..." so the single-space format with "d"
    // still matches.
    QDateTime date = QLocale::c().toDateTime(text.simplified(), QStringLiteral("MMM d hh:mm:ss yyyy 'GMT'"));
    // Keeps the parsed clock fields and marks them as UTC instead of converting from local time.
    date.setTimeSpec(Qt::UTC);
    return date;
}

QString runOpenssl(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OPENSSL_CONF", fixturePath("empty.cnf"));
    process.setProcessEnvironment(environment);
    // openssl prints part of its reports (pkcs12 -info) on standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("openssl", arguments);
    // Waits at most 60 seconds. A timeout, crash or non-zero exit is a failure, and the merged
    // output is attached to the failure message.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardOutput().toStdString();
        return {};
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Empty output would be a null string, the same as the failure result; returning a non-null
    // empty string lets callers tell the two apart.
    return output.isNull() ? QStringLiteral("") : output;
}

int verifyCode(const QString& name)
{
    const QStringList lines = fixtureLines(name + ".code");
    // A missing or empty code file gives -1.
    return lines.isEmpty() ? -1 : lines.first().toInt();
}

} // namespace cryptotest
