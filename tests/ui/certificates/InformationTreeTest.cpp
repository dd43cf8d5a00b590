/*
 * Tests build a QViewCertificateDialog from fixture certificates and check its information tree.
 * They cover the rows against golden rows, fonts, colours and column spans, and the expiry status
 * row with its thresholds. They also cover the two context-menu copy actions with the
 * updateMainStatus messages they emit, and that only one group stays expanded. Other tests check
 * the [Actions] switches that hide Verify and Save, and closing by Cancel or Escape. The last two
 * check translations, both in the .ts sources and in the compiled bundle, and how the public key
 * row reads in Arabic.
 */
#include "ui/certificates/QViewCertificateDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include "foundation/Configuration.h"
#include "tests/ui/certificates/ViewerTestSupport.h"

using namespace viewertest;

namespace {

// Adds nothing to ViewerTest; it only gives these tests their own suite name over the shared
// fixture.
class InformationTreeTest : public ViewerTest
{
};

} // namespace

TEST_F(InformationTreeTest, RowsOfEachCertificateMatchTheirGoldenRows)
{
    // Each name needs both a "<name>.der" fixture and golden rows that goldenRows can return for
    // it.
    const char* const names[] = {"root",          "int",    "rsa-full",    "ec-plain",   "bmp",
                                 "long-subject",  "two-cn", "street-only", "all-usages", "critical-unknown",
                                 "control-chars", "expired"};
    for (const char* name : names) {
        // All certificates run in one test, so the trace names the certificate that failed.
        SCOPED_TRACE(name);
        const QCertificate certificate = loadCertificate(fixture(QString::fromLatin1(name) + ".der"));
        // A fresh dialog per certificate, so no rows carry over from the previous one.
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        EXPECT_EQ(rowsOf(informationTree(dialog)), goldenRows(QString::fromLatin1(name)));
    }
}

TEST_F(InformationTreeTest, RowsAreStyledAndUsageRowsSpanBothColumns)
{
    const QCertificate certificate = loadCertificate(fixture("long-subject.der"));
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
    QTreeWidget* tree = informationTree(dialog);
    EXPECT_EQ(tree->columnCount(), 2);
    EXPECT_EQ(tree->columnWidth(0), 300);
    EXPECT_EQ(tree->columnWidth(1), 350);

    // The colour comes from the configuration rather than a literal, so a theme change keeps the
    // test valid. The assert stops the test early because an unparsable value would make every
    // foreground check below fail.
    const QColor primary(getConfigurationValue("Theme/PRIMARY_FONTCOLOR"));
    ASSERT_TRUE(primary.isValid());
    // The iterator visits every item, children included, so the font and span rules hold for child
    // rows as well as top-level rows.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        const QTreeWidgetItem* item = *it;
        SCOPED_TRACE(item->text(0).toStdString());
        EXPECT_EQ(item->font(0).pixelSize(), 13);
        EXPECT_EQ(item->font(0).weight(), QFont::Bold);
        EXPECT_EQ(item->font(1).pixelSize(), 13);
        EXPECT_EQ(item->font(1).weight(), QFont::Normal);
        const bool topLevel = item->parent() == nullptr;
        // Comparing with topLevel makes this two-sided: top-level labels must be solid primary
        // colour, and child labels must not be.
        EXPECT_EQ(item->foreground(0).color() == primary && item->foreground(0).style() == Qt::SolidPattern,
                  topLevel);
        // Usage names stand alone and take the whole width; name rows keep their two cells.
        const bool usage = !topLevel && item->parent()->text(0).contains("Usage");
        EXPECT_EQ(item->isFirstColumnSpanned(), usage);
    }

    // A value longer than 25 characters carries itself as tool tip; a summary, cut to 50, does not.
    const QTreeWidgetItem* owner = topRow(dialog, "Owner Information");
    ASSERT_NE(owner, nullptr);
    // The summary keeps 50 characters plus "...", so it has 53 characters.
    EXPECT_EQ(owner->text(1).size(), 53);
    EXPECT_TRUE(owner->toolTip(1).isEmpty());
    // child(0) and child(2) depend on the row order of the long-subject fixture. "Second Unit" has
    // 11 characters, under the 25 that earn a tool tip.
    const QTreeWidgetItem* commonName = owner->child(0);
    EXPECT_EQ(commonName->toolTip(1), commonName->text(1));
    EXPECT_EQ(owner->child(2)->text(1), "Second Unit");
    EXPECT_TRUE(owner->child(2)->toolTip(1).isEmpty());

    const QList<QAction*> actions = tree->actions();
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Later tests trigger the actions by index, so Copy must stay at 0 and Copy all at 1.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.at(0)->text(), "&Copy");
    EXPECT_EQ(actions.at(1)->text(), "&Copy all");
}

TEST_F(InformationTreeTest, StatusRowTellsTheDaysLeftAndExpiredOnlyOnceTheEndHasPassed)
{
    QDateTime now = QDateTime::currentDateTime();
    // A certificate that ends later today must still end today when the test looks at it.
    if (now.time() > QTime(23, 59)) {
        QTest::qWait(static_cast<int>(now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0, 1)))));
        now = QDateTime::currentDateTime();
    }
    // Ends at midday keep each whole-day case well clear of midnight on either side.
    const auto noonIn = [&](int days) {
        return QDateTime(now.date().addDays(days), QTime(12, 0));
    };
    // The cases bracket the threshold. At 31 days there is no status row, so Version: comes first.
    // From 30 days down, Status: comes first, with the exact wording including "1 days". Any end
    // already passed reads as expired.
    const struct
    {
        const char* name;
        QDateTime notAfter;
        QString status; // empty: no status row
    } rows[] = {
        {"in 31 days", noonIn(31), {}},
        {"in 30 days", noonIn(30), "The certificate will expire in 30 days"},
        {"in 29 days", noonIn(29), "The certificate will expire in 29 days"},
        {"tomorrow", noonIn(1), "The certificate will expire in 1 days"},
        {"later today", QDateTime(now.date(), QTime(23, 59, 59)), "The certificate will expire today"},
        {"a minute ago", now.addSecs(-60), "The certificate has expired"},
        {"ten days ago", noonIn(-10), "The certificate has expired"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the end date differs between cases.
        const QCertificate certificate = certificateEndingAt(row.notAfter);
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        const QTreeWidgetItem* first = informationTree(dialog)->topLevelItem(0);
        ASSERT_NE(first, nullptr);
        if (row.status.isEmpty()) {
            EXPECT_EQ(first->text(0), "Version:");
            continue;
        }
        EXPECT_EQ(first->text(0), "Status:");
        EXPECT_EQ(first->text(1), row.status);
        // Both the expiring and the expired texts are drawn in red.
        EXPECT_EQ(first->foreground(1).color(), QColor("red"));
    }
}

TEST_F(InformationTreeTest, CopyPutsARowOrAllTopLevelRowsOnTheClipboard)
{
    // Ten days ahead is under the 30-day threshold, so a Status: row exists and leads the Copy all
    // output.
    const QCertificate certificate =
        certificateEndingAt(QDateTime(QDate::currentDate().addDays(10), QTime(12, 0)));
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
    // The spy records each updateMainStatus emission; its first argument is the message shown.
    QSignalSpy status(&dialog, &QViewCertificateDialog::updateMainStatus);
    QTreeWidget* tree = informationTree(dialog);
    QClipboard* clipboard = QApplication::clipboard();
    const QList<QAction*> actions = tree->actions();
    ASSERT_EQ(actions.size(), 2);

    // Without a current row there is nothing to copy.
    clipboard->setText("before");
    tree->setCurrentItem(nullptr);
    actions.at(0)->trigger();
    EXPECT_EQ(clipboard->text(), "before");
    EXPECT_EQ(status.size(), 0);

    tree->setCurrentItem(topRow(dialog, "Version:"));
    actions.at(0)->trigger();
    // A single row is copied as "[label]: value".
    EXPECT_EQ(clipboard->text(), "[Version:]: V3");

    actions.at(1)->trigger();
    const QStringList lines = clipboard->text().split('\n');
    // Every top-level row ends with a newline, so splitting gives one more piece than there are
    // rows, and the last piece is empty. With 10 rows there would be 11 pieces.
    ASSERT_EQ(lines.size(), tree->topLevelItemCount() + 1);
    EXPECT_EQ(lines.at(0), "[Status:]: The certificate will expire in 10 days");
    EXPECT_EQ(lines.at(1), "[Version:]: V3");
    EXPECT_EQ(lines.at(2), "[Serial Number:]: 07");
    EXPECT_EQ(lines.at(3), "[Owner Information]: CN=Status");
    EXPECT_TRUE(lines.last().isEmpty());
    // Child rows are not part of it.
    EXPECT_FALSE(clipboard->text().contains("Common Name"));

    // Only the two copies that had something to copy emitted a message.
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status.at(0).at(0).toString(), "The information was copied.");
    EXPECT_EQ(status.at(1).at(0).toString(), "The entire information was copied.");
}

// A row that shows its value shortened ("...") is copied with the whole value, alone and in Copy
// all; the tree still shows the shortened one.
TEST_F(InformationTreeTest, CopyTakesTheWholeValueOfAShortenedRow)
{
    const struct
    {
        const char* certificate;
        const char* row;
        QString whole;
    } rows[] = {
        {"long-subject", "Owner Information",
         QString::fromUtf8("CN=Maria Aparecida dos Santos Oliveira de Albuquerque Cavalcanti, OU=First Unit Of A "
                           "Long Organizational Structure, O=Keystead Tests Organization With A Rather Long Name, "
                           "L=Santa Cruz do Sul, Vale do Rio Pardo, Rio Grande do Sul, Regi\xc3\xa3o Sul do Brasil, "
                           "S=Rio Grande do Sul, C=BR, PC=96800-000, SA=Avenida Presidente Get\xc3\xbalio Vargas "
                           "1234")},
        {"long-subject", "Issuer Information",
         "CN=Keystead Viewer Intermediate, OU=Certificates, O=Keystead Tests, C=BR"},
        {"all-usages", "Usage",
         "Digital Signature, Non Repudiation, Key Encipherment, Data Encipherment, Key Agreement, "
         "Certificate Signing, CRL Signing, Encryption"},
        {"all-usages", "Extended Usage",
         "Server Authentication, Client Authentication, Code Signing, Secure Email, IPSec Endpoint "
         "Authentication, IPSec Tunnel Authentication, IPSec User Authentication, Time Stamping, OCSP "
         "Authentication"},
    };
    QClipboard* clipboard = QApplication::clipboard();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        const QCertificate certificate = loadCertificate(fixture(QString::fromLatin1(row.certificate) + ".der"));
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        QTreeWidget* tree = informationTree(dialog);
        QTreeWidgetItem* item = topRow(dialog, row.row);
        ASSERT_NE(item, nullptr);
        // A value of 50 characters or more shows its first 50 plus "...". The issuer value here
        // has 72 characters, so it shows 53. A value of exactly 50 is also cut.
        EXPECT_EQ(item->text(1), row.whole.size() >= 50 ? row.whole.left(50) + "..." : row.whole);
        tree->setCurrentItem(item);
        tree->actions().at(0)->trigger();
        // Copy takes the whole value, not the shortened text(1).
        EXPECT_EQ(clipboard->text(), QStringLiteral("[%1]: %2").arg(QLatin1String(row.row), row.whole));
        tree->actions().at(1)->trigger();
        // The whole line must be one of the Copy all lines; on failure the clipboard is printed.
        EXPECT_TRUE(clipboard->text().split('\n').contains(QStringLiteral("[%1]: %2").arg(QLatin1String(row.row), row.whole)))
            << qPrintable(clipboard->text());
    }
}

TEST_F(InformationTreeTest, OneGroupIsOpenAtATime)
{
    const QCertificate certificate = loadCertificate(fixture("rsa-full.der"));
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
    dialog.show();
    QTreeWidgetItem* owner = topRow(dialog, "Owner Information");
    QTreeWidgetItem* issuer = topRow(dialog, "Issuer Information");
    owner->setExpanded(true);
    EXPECT_TRUE(owner->isSelected());
    // Expanding the issuer group must collapse the owner group and move the selection with it,
    // leaving exactly one selected item.
    issuer->setExpanded(true);
    EXPECT_FALSE(owner->isExpanded());
    EXPECT_FALSE(owner->isSelected());
    EXPECT_TRUE(issuer->isExpanded());
    EXPECT_TRUE(issuer->isSelected());
    EXPECT_EQ(informationTree(dialog)->selectedItems().size(), 1);
}

TEST_F(InformationTreeTest, VerifyAndSaveFollowTheirSwitches)
{
    const QCertificate certificate = loadCertificate(fixture("rsa-full.der"));
    // Each switch hides its button whenever the key is present, whatever its value. "On", "off",
    // "ON" and even an empty value all hide it, and only the empty [Actions] section shows both
    // buttons.
    const struct
    {
        const char* lines;
        bool verify;
        bool save;
    } rows[] = {
        {"", true, true},
        {"VerifyCertificate=On\n", false, true},
        {"SaveObjectAction=off\n", true, false},
        {"VerifyCertificate=\nSaveObjectAction=ON\n", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lines);
        // The configuration is rewritten before each dialog is built, so each case sees only its
        // own lines.
        configure(QStringLiteral("[Actions]\n") + row.lines);
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        // isHidden is used because the dialog is never shown; isVisible would be false for every
        // button.
        EXPECT_EQ(!dialog.findChild<QPushButton*>("verifyButton")->isHidden(), row.verify);
        EXPECT_EQ(!dialog.findChild<QPushButton*>("saveButton")->isHidden(), row.save);
        EXPECT_FALSE(dialog.findChild<QPushButton*>("cancelButton")->isHidden());
    }
}

TEST_F(InformationTreeTest, CloseAndEscapeEndTheDialog)
{
    const QCertificate certificate = loadCertificate(fixture("rsa-full.der"));
    // Both ways of closing must emit finished once with Rejected.
    for (const bool escape : {false, true}) {
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        if (escape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.findChild<QPushButton*>("cancelButton")->click();
        }
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    }
}

// Every text of the certificate dialogs has its Arabic and both Portuguese translations, and the
// program's bundle carries them; so do the worker's texts, among them the reasons the import
// dialogs show.
TEST_F(InformationTreeTest, EveryViewerTextIsTranslated)
{
    // These contexts are checked, and only translations inside them are counted.
    const QStringList contexts = {"QViewCertificateDialog",   "QViewAttrCertificateDialog", "QCheckCertificatesDialog",
                                  "QImportCertificateDialog", "QImportDigitalIDDialog",     "TokenImportDialog",
                                  "Features",                 "QCertificate"};
    for (const char* language : {"ar", "br", "pt"}) {
        SCOPED_TRACE(language);
        QFile file(
            QStringLiteral(KEYSTEAD_TRANSLATION_SOURCES "/spreadsheet_%1.ts").arg(QLatin1String(language)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&file);
        QString context;
        QString source;
        QMap<QString, int> translated;
        // The reader keeps the latest context name and source text it has seen. Each translation
        // in a listed context must be neither marked unfinished nor empty, and the source only
        // labels the failure.
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement()) {
                continue;
            }
            if (reader.name() == QLatin1String("name")) {
                context = reader.readElementText();
            } else if (reader.name() == QLatin1String("source")) {
                source = reader.readElementText();
            } else if (reader.name() == QLatin1String("translation") && contexts.contains(context)) {
                const bool unfinished = reader.attributes().value("type") == QLatin1String("unfinished");
                EXPECT_FALSE(unfinished || reader.readElementText().isEmpty())
                    << qPrintable(context) << ": " << qPrintable(source);
                // Counted even when the check fails, so the totals reflect entries present, not
                // entries passed.
                ++translated[context];
            }
        }
        EXPECT_FALSE(reader.hasError());
        // The lower bounds catch a file that has lost most of its entries for the two main
        // dialogs.
        EXPECT_GT(translated.value("QViewCertificateDialog"), 90);
        EXPECT_GT(translated.value("QViewAttrCertificateDialog"), 30);
        // Equal sizes mean every listed context has at least one translation, since no other
        // context is ever counted.
        EXPECT_EQ(translated.size(), contexts.size());

        QTranslator translator;
        // The second half checks the bundle built into the program's resources, probing one text
        // from several contexts.
        ASSERT_TRUE(translator.load(QStringLiteral("spreadsheet_%1").arg(QLatin1String(language)),
                                    QStringLiteral(":/translations/translations")));
        EXPECT_FALSE(translator.translate("QViewCertificateDialog", "Certificate Information").isEmpty());
        EXPECT_FALSE(translator.translate("QImportDigitalIDDialog", "Digital ID Password").isEmpty());
        EXPECT_FALSE(translator.translate("Features", "Failed to import the Certificate. ").isEmpty());
        // The labels of the attribute-certificate tree's codes are translated in the general context.
        EXPECT_FALSE(translator.translate("QObject", "Policy Authority information").isEmpty());
    }
}

// The public key's row reads in the viewer's language, its size unit too.
TEST_F(InformationTreeTest, ThePublicKeyRowIsTranslatedWhole)
{
    const QCertificate certificate = loadCertificate(fixture("rsa-full.der"));
    {
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        // Without a translator the row reads in English.
        EXPECT_EQ(topRow(dialog, "Public Key:")->text(1), "RSA (2048 bits)");
    }
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(QStringLiteral("spreadsheet_ar"), QStringLiteral(":/translations/translations")));
    // The translator is installed only while the dialog is built; its texts stay Arabic after
    // removal, because they are already set.
    QCoreApplication::installTranslator(&arabic);
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
    QCoreApplication::removeTranslator(&arabic);
    // The row is found by its translated label, so it is looked up through the same translator.
    const QString arabicKey = arabic.translate("QViewCertificateDialog", "Public Key:");
    ASSERT_FALSE(arabicKey.isEmpty());
    // Marked right to left, so that the size and its unit stay inside their parentheses.
    EXPECT_EQ(topRow(dialog, arabicKey)->text(1), QString::fromUtf8("RSA \u200f(2048 \xd8\xa8\xd8\xaa)\u200f"));
}
