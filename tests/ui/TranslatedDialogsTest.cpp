// The dialogs in each of the program's languages, under its style sheet: a button shows its
// translated text whole, however long the translation, and so does a message box its text.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTreeWidget>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>
#include <memory>
#include <ostream>
#include <string>

#include "crypto/IssuedChain.h"
#include "enrolment/PersonalData.h"
#include "foundation/Configuration.h"
#include "tests/support/PaintedText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestInstallation.h"
#include "ui/enrolment/CertificatePassword.h"
#include "ui/enrolment/ConfigureProxyDialog.h"
#include "ui/enrolment/QDefineEmail.h"
#include "ui/enrolment/QDefinePassphrase.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/enrolment/ShowPersonalDataDialog.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/StyleSheet.h"
#include "ui/token/PutOnlyData.h"
#include "ui/token/QueryUnknownMessage.h"
#include "token/Features.h"

using KeysteadTest::TestInstallation;

namespace {

// A language the whole suite is run in: its code names both the configured language and the
// translation file, and its direction is set on the application.
struct Language
{
    const char* code;
    Qt::LayoutDirection direction;
};

// Lets gtest print a parameter as its language code in failure messages instead of raw bytes.
void PrintTo(const Language& language, std::ostream* out)
{
    *out << language.code;
}

// Each TEST_P below runs once per entry; Arabic is the only one laid out right to left, so it
// alone checks mirrored layouts.
const Language Languages[] = {
    {"en", Qt::LeftToRight},
    {"ar", Qt::RightToLeft},
    {"br", Qt::LeftToRight},
    {"pt", Qt::LeftToRight},
};

class TranslatedDialogsTest : public ::testing::TestWithParam<Language>
{
protected:
    // Each run starts from a fresh installation whose configuration names the language, then
    // installs the translation, the application's style sheet and the layout direction before any
    // dialog is built, since dialogs take their texts and sizes when they are made.
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        const QString language = QLatin1String(GetParam().code);
        m_installation.writeConfiguration(QStringLiteral("[Product]\nLanguage=%1\n").arg(language));
        QString text;
        // A nonzero result is a failed load, and the text then holds the reason, printed with the
        // failure.
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        // English loads no translator, so the untranslated source texts are what its dialogs show.
        if (language != QLatin1String("en")) {
            ASSERT_TRUE(m_translator.load(QStringLiteral("spreadsheet_") + language,
                                          QStringLiteral(":/translations/translations")));
            QCoreApplication::installTranslator(&m_translator);
        }
        // The style sheet is applied application-wide because its paddings and fonts are what may
        // make a translated text too wide for its button.
        qApp->setStyleSheet(applicationStyleSheet());
        qApp->setLayoutDirection(GetParam().direction);
        // A shown parent of fixed size gives every dialog a visible window to open over and to
        // centre on.
        m_parent.resize(800, 600);
        m_parent.show();
    }
    // Undoes each global change made in SetUp so the next language starts from the default style,
    // direction and configuration.
    void TearDown() override
    {
        QCoreApplication::removeTranslator(&m_translator);
        qApp->setStyleSheet(QString());
        qApp->setLayoutDirection(Qt::LeftToRight);
        freeConfiguration();
    }

    TestInstallation m_installation;
    QTranslator m_translator;
    // Parent of every dialog the tests make.
    QWidget m_parent;
};

TEST_P(TranslatedDialogsTest, EveryButtonShowsItsTextWhole)
{
    using Make = std::function<std::unique_ptr<QDialog>(QWidget*)>;
    // Factories rather than dialogs, so each dialog is made, shown and destroyed in turn under the
    // fixture's parent.
    const std::pair<const char*, Make> dialogs[] = {
        {"unknown card",
         [](QWidget* parent) {
             return std::make_unique<QueryUnknownMessage>(
                 QStringLiteral("3B8F8001804F0CA000000306030001000000006A"),
                 QStringLiteral("Tarnwick Standard Cryptographic Service Provider"), parent);
         }},
        {"error",
         [](QWidget* parent) {
             // The integer picks the kind of box; the names in this list pair 2 with error, 1 with
             // question and 0 with information.
             return std::make_unique<QMessageDialog>("Error text", 2, nullptr, parent);
         }},
        {"question",
         [](QWidget* parent) {
             return std::make_unique<QMessageDialog>("Question text", 1, nullptr, parent);
         }},
        {"information",
         [](QWidget* parent) {
             return std::make_unique<QMessageDialog>("Information", 0, nullptr, parent);
         }},
        {"proxy",
         [](QWidget* parent) {
             return std::make_unique<ConfigureProxyDialog>(parent);
         }},
        {"certificate password",
         [](QWidget* parent) {
             return std::make_unique<CertificatePassword>(parent);
         }},
        {"e-mail",
         [](QWidget* parent) {
             return std::make_unique<QDefineEmail>("a@b.org", "Tipo", parent);
         }},
        {"pass phrase",
         [](QWidget* parent) {
             return std::make_unique<QDefinePassphrase>("Tipo", parent);
         }},
        {"export folder",
         [](QWidget* parent) {
             return std::make_unique<SelectFolderST>("Maria.p12", true, parent);
         }},
        {"label",
         [](QWidget* parent) {
             return std::make_unique<PutOnlyData>("Demo Token", parent);
         }},
    };
    // The unique_ptr deletes each dialog at the end of its iteration, before the next one opens.
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> dialog = make(&m_parent);
        dialog->show();
        // Lets the show, polish and layout events run so that widths are final before they are
        // measured.
        QApplication::processEvents();
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        for (const QPushButton* button : buttons) {
            // Hidden buttons and buttons without text cannot show a cut text, so they are passed
            // over.
            if (!button->isVisibleTo(dialog.get()) || button->text().isEmpty()) {
                continue;
            }
            // A button narrower than its size hint has less room than its text and style padding
            // need, so the text would be clipped or elided.
            EXPECT_GE(button->width(), button->sizeHint().width())
                << qPrintable(button->objectName()) << ": " << qPrintable(button->text());
        }
    }
}

// The long texts of the boxes, translated: a renewal refused after the pass phrase was changed, and
// Firefox without a profile. Each is shown whole in a box within the window it covers.
TEST_P(TranslatedDialogsTest, EveryMessageShowsItsTextWhole)
{
    // Looks the texts up in the contexts the program uses, so each language's translation is
    // measured; a text its translator lacks comes back unchanged.
    const auto tr = [](const char* context, const char* text) { return QCoreApplication::translate(context, text); };
    const std::pair<const char*, QString> texts[] = {
        {"renewal refused",
         tr("QObject", "Error in personalization. Please, contact your RA to more informations.") +
             QStringLiteral("\nError code ERR00031: The renewal term is signed with a certificate that this "
                            "server did not issue: ERR00031\n\n") +
             tr("Renewal", "The password of your request is now the pass phrase you have just chosen.")},
        {"no Firefox profile",
         tr("QInstallFirefoxDialog", "Failure. %1")
                 .arg(tr("QInstallFirefoxDialog", "Tarnwick failed to install in %1 (0x%2)")
                          .arg(QStringLiteral("Firefox"), QStringLiteral("80001017"))) +
             QStringLiteral("\n\n") +
             tr("QInstallFirefoxDialog",
                "%1 has no profile yet. Start it once, so that it makes one, then install again.")
                 .arg(QStringLiteral("Firefox")) +
             QStringLiteral("\n\n") +
             tr("QInstallFirefoxDialog", "Folder searched: %1")
                 .arg(QStringLiteral("/home/maria.exemplo/.mozilla/firefox (profiles.ini)"))},
    };
    for (const auto& [name, text] : texts) {
        // Every text is shown in each of the three kinds of box, since each kind can lay out its
        // icon and buttons differently.
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(std::string(name) + ", kind " + std::to_string(kind));
            QMessageDialog dialog(text, kind, nullptr, &m_parent);
            dialog.show();
            QApplication::processEvents();
            // Both widgets are found by object name, so these names must stay as they are in the
            // dialog.
            const auto* message = dialog.findChild<QTextEdit*>(QStringLiteral("message"));
            const auto* box = dialog.findChild<QWidget*>(QStringLiteral("dialogMainFrame"));
            // The visible frame of the box must lie wholly inside the dialog's window.
            EXPECT_TRUE(dialog.rect().contains(box->geometry()));
            // The laid-out text must be no taller than the area that shows it; with both scroll
            // bars at a maximum of 0 there is nothing to scroll to.
            EXPECT_LE(static_cast<int>(message->document()->size().height()), message->viewport()->height());
            EXPECT_EQ(message->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(message->horizontalScrollBar()->maximum(), 0);
        }
    }
}

// The Renewal Request shows the term the user signs, and the confirmation the personal data, each
// painted whole inside the list in every language: a long term, an address longer than the list is
// wide, a run without a blank, an Arabic name, on as many lines as they need.
TEST_P(TranslatedDialogsTest, TheSignedTermAndThePersonalDataArePaintedWhole)
{
    // Builds one entry of the personal data; docToSign marks it as part of the term that is
    // signed.
    const auto field = [](const QString& title, const QString& value, bool docToSign) {
        DataRequestMessage message;
        message.setTitle(title);
        message.setValue(value);
        message.setIsDocToSign(docToSign);
        return message;
    };
    PersonalData data;
    data.setFields(
        {field("Name", "Maria Exemplo", false),
         field("Address", "Rua das Flores, 123, 4050-262 Porto, Portugal - Edif\u00edcio Central, 3.\u00ba andar", false),
         field(QString::fromUtf8("\xD8\xA7\xD9\x84\xD8\xA7\xD8\xB3\xD9\x85"),
               QString::fromUtf8("\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF \xD8\xB1\xD8\xB6\xD8\xA7"), false),
         field("Reference", QString(90, QLatin1Char('7')), false),
         field("Term",
               "I request the renewal of my certificate under the conditions of my order, and I declare that the "
               "data above are mine, true and complete, and that I keep the private key of this certificate under "
               "my sole control.",
               true),
         field("Date", "2026-12-14", true)});
    // Each dialog is opened both as the renewal request and as the confirmation.
    for (const bool renewal : {true, false}) {
        SCOPED_TRACE(renewal ? "renewal" : "confirmation");
        ShowPersonalDataDialog dialog(&data, renewal, &m_parent);
        dialog.show();
        QApplication::processEvents();
        // A second pass runs the events that handlers in the first one posted, so the tree's rows
        // are sized before they are checked.
        QApplication::processEvents();
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("informationTreeWidget"));
        // The counts 2 and 4 match the two fields marked as signed and the four that are not.
        ASSERT_EQ(tree->topLevelItemCount(), renewal ? 2 : 4);
        // Holds a description of every cell whose text is not painted whole, printed when the list
        // is not empty.
        const QStringList cut = KeysteadTest::cellsNotShownWhole(*tree);
        EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(QLatin1Char('\n')));
    }
}

namespace {

// The dialog's fields, buttons and texts other than the field that the balloon lying over them
// covers, by name; empty when the balloon is hidden or covers nothing of them.
QStringList coveredByBalloon(QDialog& dialog, const QWidget* field)
{
    // Filled with the names of covered widgets; a placeholder entry stands for a balloon that is
    // missing or reaches past the dialog.
    QStringList covered;
    const QKSUBalloonTip* balloon = nullptr;
    // Scans every descendant and keeps the last balloon found.
    for (const QWidget* child : dialog.findChildren<QWidget*>()) {
        if (const auto* found = dynamic_cast<const QKSUBalloonTip*>(child)) {
            balloon = found;
        }
    }
    if (balloon == nullptr || balloon->isHidden()) {
        // A single entry rather than an empty list, so a balloon that never appeared fails the
        // caller's comparison with an empty list.
        return {QStringLiteral("(no balloon shown)")};
    }
    // The balloon's painted outline is moved by its position so that it can be compared with the
    // dialog's rectangle and with mapped child rectangles.
    const QRegion painted = balloon->outline().translated(balloon->pos());
    if (!dialog.rect().contains(painted.boundingRect())) {
        covered << QStringLiteral("(beyond the dialog)");
    }
    for (const QWidget* other : dialog.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(other);
        // Only input fields, buttons, combo boxes and labels with text count as something the user
        // reads or uses.
        const bool shows = qobject_cast<const QLineEdit*>(other) != nullptr ||
                           qobject_cast<const QAbstractButton*>(other) != nullptr ||
                           qobject_cast<const QComboBox*>(other) != nullptr ||
                           (label != nullptr && !label->text().isEmpty());
        // Skips the field itself, widgets not shown, the containers that hold the field, and the
        // field's own inner widgets, since the balloon lies next to the field and would always
        // overlap these.
        if (other == field || !shows || !other->isVisible() || other->isAncestorOf(field) ||
            field->isAncestorOf(other)) {
            continue;
        }
        // mapTo gives the widget's top-left corner in dialog coordinates, so the rectangle and the
        // outline are in the same space.
        if (painted.intersects(QRect(other->mapTo(&dialog, QPoint(0, 0)), other->size()))) {
            covered << other->objectName();
        }
    }
    return covered;
}

// Replaces a line edit's text with key events, so the dialog's checks and balloons react just as
// they do to typing.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    // Selects everything so the Backspace that follows removes the whole previous text.
    field->selectAll();
    // Emptied as the user empties it, with a key.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // Lets the reactions to the keys, such as a balloon appearing, run before the caller looks.
    QApplication::processEvents();
}

} // namespace

// The balloons that explain refused input lie beside their field, over none of the dialog's other
// fields, labels and buttons: the proxy's host and port, and the name of a Java Card.
TEST_P(TranslatedDialogsTest, BalloonsCoverNothingButTheirPlace)
{
    ConfigureProxyDialog proxy(&m_parent);
    proxy.show();
    QApplication::processEvents();
    // Sets the proxy type at index 2 before the host and port are filled in.
    proxy.findChild<QComboBox*>(QStringLiteral("typeEdit"))->setCurrentIndex(2);
    auto* host = proxy.findChild<QLineEdit*>(QStringLiteral("hostNameEdit"));
    auto* port = proxy.findChild<QLineEdit*>(QStringLiteral("portEdit"));
    // The host and port get valid values and the user name and password are filled in, so that
    // afterwards only the input each check spoils is refused.
    typeInto(host, QStringLiteral("127.0.0.1"));
    typeInto(port, QStringLiteral("3128"));
    proxy.findChild<QCheckBox*>(QStringLiteral("customLabelCheckBox"))->click();
    typeInto(proxy.findChild<QLineEdit*>(QStringLiteral("usernameEdit")), QStringLiteral("maria"));
    typeInto(proxy.findChild<QLineEdit*>(QStringLiteral("passwordEdit")), QStringLiteral("proxy-pass"));

    // An empty host is the refused input whose balloon is checked.
    typeInto(host, QString());
    EXPECT_EQ(coveredByBalloon(proxy, host), QStringList()) << "the host's balloon";
    // The host is set right again first, so that only the port's balloon can be showing; 99999 is
    // above the largest TCP port, 65535.
    typeInto(host, QStringLiteral("127.0.0.1"));
    typeInto(port, QStringLiteral("99999"));
    EXPECT_EQ(coveredByBalloon(proxy, port), QStringList()) << "the port's balloon";

    PutOnlyData name(QStringLiteral("Known Card"), &m_parent);
    name.show();
    QApplication::processEvents();
    auto* field = name.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    // The typed name is expected to be refused, since the check needs a balloon to be shown.
    typeInto(field, QStringLiteral("\\2"));
    EXPECT_EQ(coveredByBalloon(name, field), QStringList()) << "the card name's balloon";
}

// Builds one instance of each TEST_P per entry of Languages.
INSTANTIATE_TEST_SUITE_P(Languages, TranslatedDialogsTest, ::testing::ValuesIn(Languages));

} // namespace

// The refusal texts of the enrolment answers, as the worker gives them.
struct RefusalTexts : Features
{
    using Features::chainRefusal;
};

// In Arabic, a refusal that names the CA certificate at fault keeps that name left to right as one
// piece: on each line the name's characters (a leading number among them) stand in the name's own
// order, wherever the line wraps inside it.
TEST(ChainRefusalsInArabicTest, TheCaNameReadsInItsOrderWhereTheLineWrapsInsideIt)
{
    // Sets up Arabic by hand, as the fixture does, since this test is not parameterized.
    TestInstallation installation;
    ASSERT_TRUE(installation.ok());
    installation.writeConfiguration(QStringLiteral("[Product]\nLanguage=ar\n"));
    QString configurationText;
    ASSERT_EQ(loadConfiguration(configurationText), 0u) << configurationText.toStdString();
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral("spreadsheet_ar"), QStringLiteral(":/translations/translations")));
    QCoreApplication::installTranslator(&translator);
    // (No letters that a font joins into one glyph, as "fi".)
    const QString name = QStringLiteral("2024 Issuing CA (Secure Signatures)");
    IssuedChain::Result refused;
    refused.verdict = IssuedChain::Verdict::NoChain;
    refused.authorityName = name;
    // Both validity bounds are given so that refusal texts that quote them have values to show.
    refused.authorityValidFrom = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    refused.authorityValidUntil = QDateTime(QDate(2026, 12, 15), QTime(3, 4, 5), Qt::UTC);
    // Four verification codes, one refusal text each; every text must contain the authority's
    // name.
    for (const int code : {X509_V_ERR_CERT_HAS_EXPIRED, X509_V_ERR_CERT_NOT_YET_VALID,
                           X509_V_ERR_CERT_SIGNATURE_FAILURE, X509_V_ERR_INVALID_CA}) {
        refused.code = static_cast<std::uint32_t>(code);
        const QString text = RefusalTexts::chainRefusal(refused);
        // If the name is missing, a failure is recorded and the code is skipped, because there is
        // no span to check.
        const int start = text.indexOf(name);
        EXPECT_GE(start, 0) << text.toStdString();
        if (start < 0) {
            continue;
        }
        // Several widths move the wrap points, so the line breaks at different places inside the
        // name.
        for (const int width : {120, 160, 200, 240, 300, 400}) {
            SCOPED_TRACE(QStringLiteral("code %1, %2 pixels").arg(code).arg(width).toStdString());
            QTextLayout layout(text, QFont());
            QTextOption option;
            // Lays the text out right to left with word wrap, as Arabic text is shown, in the
            // default font.
            option.setTextDirection(Qt::RightToLeft);
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            // Lines are created until the text runs out, each given the current width.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
            }
            layout.endLayout();
            // Where the character's glyph stands on its line.
            const auto glyphX = [&layout](int at) {
                // Asks for the glyphs of just one character and returns the x of its first glyph,
                // or -1 when that character has none.
                const QList<QGlyphRun> runs = layout.lineForTextPosition(at).glyphRuns(at, 1);
                return runs.isEmpty() || runs.first().positions().isEmpty() ? -1.0
                                                                             : runs.first().positions().first().x();
            };
            // Each character of the name against the one before it on its line, spaces passed over.
            int previous = -1;
            // Compares each non-space character of the name with the one before it that is not a
            // space; for example, in "2024", the '2' must stand left of the '0'.
            for (int at = start; at < start + name.size(); ++at) {
                if (name.at(at - start) == ' ') {
                    continue;
                }
                // Only characters on the same line are compared, so a wrap inside the name is
                // allowed, but each line's part must read left to right.
                if (previous >= 0 &&
                    layout.lineForTextPosition(previous).lineNumber() == layout.lineForTextPosition(at).lineNumber()) {
                    EXPECT_LT(glyphX(previous), glyphX(at)) << "at " << at - start << " of the name";
                }
                // Updated even across a line break, so the first character on a new line is
                // compared with nothing.
                previous = at;
            }
        }
    }
    // Removes the translator and the configuration so later tests run without the Arabic setup.
    QCoreApplication::removeTranslator(&translator);
    freeConfiguration();
}
