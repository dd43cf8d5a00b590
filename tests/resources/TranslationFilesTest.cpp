// The translation files against the program's sources: lupdate, run over copies of the shipped
// files exactly as the keystead_lupdate target runs it, finds no text they lack; every text of
// the finished languages is translated and keeps what the code and the widgets rely on; and no
// text is handed to the translator in a way that lupdate cannot see.

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/x509v3.h>
#include <string>

#include "crypto/QOpenSSL.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

using KeysteadTest::TempDir;

namespace {

// Arabic and both Portuguese ship translated; the Dutch file ships empty on purpose, so that
// language shows the English texts.
const char* const FinishedLanguages[] = {"ar", "br", "pt"};

QString translationFile(const QString& language)
{
    return QStringLiteral(KEYSTEAD_SOURCE_DIR "/resources/translations/spreadsheet_%1.ts").arg(language);
}

struct Message
{
    QString context;
    QString source;
    QString translation;
    bool unfinished = false;
};

QString keyOf(const Message& message)
{
    return message.context + QLatin1Char('\x04') + message.source;
}

// The messages of a .ts file, by context and source text.
QMap<QString, Message> readMessages(const QString& path)
{
    QMap<QString, Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            message = Message{context, {}, {}, false};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            message.unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            message.translation = xml.readElementText();
            messages.insert(keyOf(message), message);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

// The keystead_lupdate command as the build wrote it: the program, then one argument a line.
QStringList lupdateCommand()
{
    QFile file(QStringLiteral(KEYSTEAD_LUPDATE_COMMAND));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::string describe(const Message& message)
{
    return (message.context + QStringLiteral(": \"") + message.source + QLatin1Char('"')).toStdString();
}

// The source files of the areas that lupdate reads.
QStringList translatedSourceFiles()
{
    QStringList files;
    const QStringList command = lupdateCommand();
    for (const QString& argument : command.mid(1)) {
        const QString folder = QStringLiteral(KEYSTEAD_SOURCE_DIR "/") + argument;
        if (argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1Char('/')) ||
            !QFileInfo(folder).isDir()) {
            continue;
        }
        QDirIterator it(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(it.next());
        }
    }
    files.removeDuplicates();
    return files;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int lineAt(const QString& text, int offset)
{
    return text.left(offset).count(QLatin1Char('\n')) + 1;
}

TEST(TranslationFilesTest, EveryTextOfTheProgramIsInEachTranslatedFile)
{
    const QStringList command = lupdateCommand();
    ASSERT_GE(command.size(), 2) << KEYSTEAD_LUPDATE_COMMAND;
    const TempDir copies;
    ASSERT_TRUE(copies.isValid());
    QStringList arguments = command.mid(1);
    arguments << QStringLiteral("-ts");
    for (const char* language : FinishedLanguages) {
        const QString copy =
            copies.filePath(QStringLiteral("spreadsheet_%1.ts").arg(QLatin1String(language)));
        ASSERT_TRUE(QFile::copy(translationFile(QLatin1String(language)), copy));
        arguments << copy;
    }

    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(KEYSTEAD_SOURCE_DIR));
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(command.first(), arguments);
    ASSERT_TRUE(lupdate.waitForFinished(120000)) << lupdate.errorString().toStdString();
    ASSERT_EQ(lupdate.exitStatus(), QProcess::NormalExit);
    const QString output = QString::fromLocal8Bit(lupdate.readAll());
    ASSERT_EQ(lupdate.exitCode(), 0) << output.toStdString();

    // A warning names a place where lupdate cannot tell which context a text is translated in
    // ("Cannot invoke tr() like this", an unknown class): the text would be filed wrongly or not at all.
    const QRegularExpression warning(QStringLiteral("^\\S+:\\d+: .*$"), QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator warnings = warning.globalMatch(output);
    while (warnings.hasNext()) {
        ADD_FAILURE() << "lupdate: " << warnings.next().captured().toStdString();
    }

    for (const char* language : FinishedLanguages) {
        SCOPED_TRACE(language);
        const QMap<QString, Message> shipped = readMessages(translationFile(QLatin1String(language)));
        const QMap<QString, Message> sources =
            readMessages(copies.filePath(QStringLiteral("spreadsheet_%1.ts").arg(QLatin1String(language))));
        EXPECT_FALSE(sources.isEmpty());
        for (const Message& message : sources) {
            EXPECT_TRUE(shipped.contains(keyOf(message)))
                << "not in the file (run the keystead_lupdate target): " << describe(message);
        }
    }
}

// Each %n the code fills, whether the text has a keyboard accelerator, its rich-text tags and the
// line breaks that join it to the texts before and after it.
struct Shape
{
    QStringList placeholders;
    bool accelerator;
    QStringList tags;
    bool leadingBreak;
    bool trailingBreak;

    bool operator==(const Shape& other) const
    {
        return placeholders == other.placeholders && accelerator == other.accelerator && tags == other.tags &&
               leadingBreak == other.leadingBreak && trailingBreak == other.trailingBreak;
    }
};

QStringList sortedMatches(const QString& pattern, const QString& text, int group)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext()) {
        found.append(it.next().captured(group).toLower());
    }
    found.sort();
    return found;
}

Shape shapeOf(const QString& text)
{
    QStringList placeholders = sortedMatches(QStringLiteral("%(\\d)"), text, 1);
    placeholders.removeDuplicates();
    // "&x" marks x as the accelerator; "&&" is a literal ampersand and "&name;" an entity.
    const bool accelerator =
        text.contains(QRegularExpression(QStringLiteral("(^|[^&])&(?![&#\\w]+;)[^&\\s]")));
    return {placeholders, accelerator,
            sortedMatches(QStringLiteral("</?\\s*([A-Za-z][A-Za-z0-9]*)[^<>]*>"), text, 1),
            text.startsWith(QLatin1Char('\n')), text.endsWith(QLatin1Char('\n'))};
}

TEST(TranslationFilesTest, FinishedLanguagesTranslateEveryTextKeepingItsShape)
{
    for (const char* language : FinishedLanguages) {
        SCOPED_TRACE(language);
        const QMap<QString, Message> messages = readMessages(translationFile(QLatin1String(language)));
        EXPECT_FALSE(messages.isEmpty());
        for (const Message& message : messages) {
            EXPECT_FALSE(message.unfinished || message.translation.isEmpty())
                << "untranslated: " << describe(message);
            if (message.translation.isEmpty()) {
                continue;
            }
            const Shape source = shapeOf(message.source);
            const Shape translation = shapeOf(message.translation);
            EXPECT_EQ(translation.placeholders, source.placeholders) << describe(message);
            EXPECT_EQ(translation.accelerator, source.accelerator) << describe(message);
            EXPECT_EQ(translation.tags, source.tags) << describe(message);
            EXPECT_EQ(translation.leadingBreak, source.leadingBreak) << describe(message);
            EXPECT_EQ(translation.trailingBreak, source.trailingBreak) << describe(message);
        }
    }
}

// lupdate files a text only where it is written as a literal inside tr(), translate() or a
// QT_TR_NOOP/QT_TRANSLATE_NOOP mark. A helper that passes its own `const char*` parameter on to the
// translator hides the literals its callers hand it unmarked, and translate() with a context that is no
// literal hides its own text: such texts stay English in every language, and the next lupdate run drops their
// translations from the files.
TEST(TranslationFilesTest, NoTextReachesTheTranslatorUnseenByLupdate)
{
    const QStringList files = translatedSourceFiles();
    ASSERT_FALSE(files.isEmpty());
    const QRegularExpression helper(QStringLiteral(
        "\\b(\\w+)\\s*\\(\\s*const\\s+char\\s*\\*\\s*(?:const\\s+)?(\\w+)\\s*\\)\\s*(?:const\\s*)?\\{"));
    const QRegularExpression unseenContext(
        QStringLiteral("\\btranslate\\s*\\(\\s*([A-Za-z_][\\w:]*)\\s*,\\s*\""));
    for (const QString& path : files) {
        const QString text = readText(path);
        const QString name = path.mid(QStringLiteral(KEYSTEAD_SOURCE_DIR "/").size());

        QRegularExpressionMatchIterator contexts = unseenContext.globalMatch(text);
        while (contexts.hasNext()) {
            const QRegularExpressionMatch call = contexts.next();
            ADD_FAILURE() << name.toStdString() << ":" << lineAt(text, call.capturedStart())
                          << ": translate() with the context " << call.captured(1).toStdString();
        }

        QRegularExpressionMatchIterator helpers = helper.globalMatch(text);
        while (helpers.hasNext()) {
            const QRegularExpressionMatch definition = helpers.next();
            const int bodyEnd = text.indexOf(QStringLiteral("\n}"), definition.capturedEnd());
            const QString body = text.mid(definition.capturedEnd(), bodyEnd - definition.capturedEnd());
            const QString parameter = QRegularExpression::escape(definition.captured(2));
            const QRegularExpression translates(
                QStringLiteral("(\\btr\\s*\\(\\s*%1\\b|\\btranslate\\s*\\([^,;]*,\\s*%1\\b)").arg(parameter));
            if (!body.contains(translates)) {
                continue;
            }
            const QRegularExpression calls(
                QStringLiteral("(?<![\\w.>:])%1\\s*\\(\\s*(?!const\\b)(\\S)").arg(definition.captured(1)));
            QRegularExpressionMatchIterator it = calls.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch call = it.next();
                if (call.capturedStart() == definition.capturedStart(1)) {
                    continue;
                }
                if (call.captured(1) == QLatin1String("\"")) {
                    ADD_FAILURE() << name.toStdString() << ":" << lineAt(text, call.capturedStart()) << ": "
                                  << definition.captured(1).toStdString()
                                  << "() translates a literal that no QT_TRANSLATE_NOOP marks";
                }
            }
        }
    }
}

// The texts that helpers of the certificate code make reach the user in the language chosen.
TEST(TranslationFilesTest, CertificateNameTextsShowTranslated)
{
    QTranslator translator;
    ASSERT_TRUE(
        translator.load(QStringLiteral("spreadsheet_br"), QStringLiteral(":/translations/translations")));
    QCoreApplication::installTranslator(&translator);

    using GeneralNamePtr = std::unique_ptr<GENERAL_NAME, decltype(&GENERAL_NAME_free)>;
    QStringList codes;
    QStringList texts;
    {
        const GeneralNamePtr name(GENERAL_NAME_new(), &GENERAL_NAME_free);
        ASN1_OCTET_STRING* address = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(address, reinterpret_cast<const unsigned char*>("\x01\x02\x03\x04\x05"), 5);
        GENERAL_NAME_set0_value(name.get(), GEN_IPADD, address);
        QOpenSSL::get_GeneralName(name.get(), codes, texts);
    }
    {
        const GeneralNamePtr name(GENERAL_NAME_new(), &GENERAL_NAME_free);
        GENERAL_NAME_set0_value(name.get(), GEN_X400, ASN1_STRING_new());
        QOpenSSL::get_GeneralName(name.get(), codes, texts);
    }
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(codes, (QStringList{"7", "3"}));
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("inválido"), QString::fromUtf8("não suportado")}));
}

} // namespace
