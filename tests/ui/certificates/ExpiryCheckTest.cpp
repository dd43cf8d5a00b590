#include "ui/certificates/ExpiringCertificates.h"
#include "ui/certificates/QCheckCertificatesDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <functional>

#include "crypto/QSystemCertificate.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/UserSettings.h"
#include "foundation/TextHelpers.h"
#include "tests/support/LanguageScope.h"
#include "tests/support/SettingsOnSmallDisks.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/TempDir.h"
#include "tests/ui/certificates/ViewerTestSupport.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using namespace viewertest;

namespace {

const QString SettingKey = QStringLiteral("System/IgnoredCertificates");

// Certificates of the current user's personal store that end at noon some days from today.
class ExpiryCheckTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        setUserSetting(SettingKey, QString());
    }

    // The certificate's file, after putting it into the personal store.
    QString storeEndingIn(int days, const QString& commonName)
    {
        const QCertificate certificate =
            certificateEndingAt(QDateTime(QDate::currentDate().addDays(days), QTime(12, 0)), commonName);
        const QString path = m_dir.filePath(commonName + ".pem");
        EXPECT_EQ(certificate.save(path, false, FormatBundle), 0u);
        putInStore("MY", path);
        return path;
    }

    // The key the setting holds for a certificate file, from openssl's own fingerprint.
    static QString opensslKey(const QString& path)
    {
        QProcess openssl;
        openssl.start("openssl", {"x509", "-in", path, "-noout", "-fingerprint", "-sha1"});
        EXPECT_TRUE(openssl.waitForFinished(30000));
        const QString line = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
        return "$" + line.mid(line.indexOf('=') + 1);
    }

    static QStringList issuedTo(const QList<QSystemCertificate*>& records)
    {
        QStringList names;
        for (const QSystemCertificate* record : records) {
            names << record->certificate->subjectLabel();
        }
        return names;
    }

    static QStringList column(QDialog& dialog, int column)
    {
        const auto* tree = dialog.findChild<QTreeWidget*>("certficatesTreeWidget");
        QStringList texts;
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            texts << tree->topLevelItem(row)->text(column);
        }
        return texts;
    }

    TempDir m_dir;
};

} // namespace

// Fewer than 30 whole days left, expired ones included: listed; 30 days or more: not.
TEST_F(ExpiryCheckTest, ListsTheCertificatesWithFewerThanThirtyDaysLeft)
{
    const struct
    {
        int days;
        const char* name;
        bool listed;
    } rows[] = {
        {-400, "Expired last year", true}, {-1, "Expired yesterday", true}, {10, "In ten days", true},
        {29, "In 29 days", true},          {30, "In 30 days", false},       {60, "In sixty days", false},
    };
    QStringList expected;
    for (const auto& row : rows) {
        storeEndingIn(row.days, QString::fromLatin1(row.name));
        if (row.listed) {
            expected << QString::fromLatin1(row.name);
        }
    }
    ExpiringCertificates expiring(nullptr);
    QStringList listed = issuedTo(*expiring.certificates());
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
}

TEST_F(ExpiryCheckTest, TheWarningNamesEachCertificateAndItsStore)
{
    const QString inTen = storeEndingIn(10, "In ten days");
    // The same kind of certificate on the demo token as well: the token's name is its store.
    QPKCSManager manager;
    ASSERT_EQ(manager.initialize(KeysteadTest::TestInstallation::standInModule()), 0u);
    const QString onToken = storeEndingIn(5, "On the token");
    {
        CK_SESSION_HANDLE session = 0;
        ASSERT_EQ(manager.openSession(0, &session), 0u);
        ASSERT_EQ(manager.login(session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin())), 0u);
        QCertificate certificate = loadCertificate(onToken);
        ASSERT_EQ(manager.importCertificate(session, &certificate, QString(), false, false, nullptr), 0u);
        manager.closeSession(session);
        ASSERT_EQ(manager.cacheCertificates(0, SlotTokenInserted), 0u);
    }

    ExpiringCertificates expiring(&manager);
    ASSERT_EQ(expiring.certificates()->size(), 2);
    QCheckCertificatesDialog dialog(&manager, expiring.certificates(), 0, &m_parent);
    const auto* tree = dialog.findChild<QTreeWidget*>("certficatesTreeWidget");
    ASSERT_EQ(tree->columnCount(), 4);
    EXPECT_FALSE(tree->isHeaderHidden());
    EXPECT_EQ(tree->headerItem()->text(0), "Issued to");
    EXPECT_EQ(tree->headerItem()->text(1), "Issued by");
    EXPECT_EQ(tree->headerItem()->text(2), "Expiration Date");
    EXPECT_EQ(tree->headerItem()->text(3), "Certificate Store");
    // At least the widths of the form, more where the text needs it: every date is shown whole.
    const int widths[] = {100, 90, 140, 100};
    for (int column = 0; column < 4; ++column) {
        EXPECT_GE(tree->columnWidth(column), widths[column]);
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            const QString text = tree->topLevelItem(row)->text(column);
            EXPECT_GE(tree->columnWidth(column), tree->fontMetrics().horizontalAdvance(text)) << qPrintable(text);
        }
    }

    QStringList rows;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        rows << column(dialog, 0).at(row) + " | " + column(dialog, 1).at(row) + " | " + column(dialog, 3).at(row);
    }
    rows.sort();
    EXPECT_EQ(rows, QStringList({"In ten days | In ten days | Personal", "On the token | On the token | Demo Token"}));
    // Local time, hours, minutes and seconds without leading zeros.
    EXPECT_TRUE(column(dialog, 2).contains(QDate::currentDate().addDays(10).toString("yyyy-MM-dd") + " 12:0:0 pm"))
        << qPrintable(column(dialog, 2).join(", "));
    EXPECT_FALSE(dialog.findChild<QPushButton*>("viewCertificateButton")->isHidden());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    manager.finalize();
}

// "Don't show this warning again" records the listed certificates; those silenced before stay
// recorded, and unticking takes back only the listed. A later check, in the same run of the program
// or after a restart, lists a silenced certificate again (the check is the user's own request), with
// the box as the setting holds it.
TEST_F(ExpiryCheckTest, SilencedCertificatesAreListedWithTheBoxAsTheSettingHoldsIt)
{
    const QString inTen = storeEndingIn(10, "In ten days");
    storeEndingIn(60, "In sixty days");
    const QString earlier = "$AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD";
    ASSERT_TRUE(setUserSetting(SettingKey, earlier));

    // The box of a check, which `click` then clicks.
    const auto boxOfCheck = [this](const std::function<void(QCheckBox*)>& click) {
        ExpiringCertificates expiring(nullptr);
        EXPECT_EQ(issuedTo(*expiring.certificates()), QStringList{"In ten days"});
        QCheckCertificatesDialog dialog(nullptr, expiring.certificates(), expiring.silencedCount(), &m_parent);
        auto* box = dialog.findChild<QCheckBox*>("warningCheckBox");
        const bool ticked = box->isChecked();
        click(box);
        return ticked;
    };
    const auto leave = [](QCheckBox*) {};

    // Shown, then shown again in the same run: nothing was ticked, nothing is stored.
    EXPECT_FALSE(boxOfCheck(leave));
    EXPECT_FALSE(boxOfCheck([&](QCheckBox* box) {
        box->click();
        EXPECT_EQ(getUserSetting(SettingKey), earlier + opensslKey(inTen));
        EXPECT_EQ(opensslKey(inTen).size(), 60);
        box->click();
        EXPECT_EQ(getUserSetting(SettingKey), earlier);
        box->click();
    }));
    // The next check of the run shows the tick, and so does the next start of the program.
    EXPECT_TRUE(boxOfCheck(leave));
    freeConfiguration();
    configure(QString());
    EXPECT_TRUE(boxOfCheck([](QCheckBox* box) { box->click(); }));
    EXPECT_EQ(getUserSetting(SettingKey), earlier);
    freeConfiguration();
    configure(QString());
    EXPECT_FALSE(boxOfCheck(leave));
}

// What the box starts from counts the listed certificates the setting holds, and only those.
TEST_F(ExpiryCheckTest, TheSilencedCountCountsTheListedCertificatesTheSettingHolds)
{
    const QString inTen = storeEndingIn(10, "In ten days");
    const QString inTwenty = storeEndingIn(20, "In twenty days");
    const QString inSixty = storeEndingIn(60, "In sixty days");
    const struct
    {
        const char* name;
        QString setting;
        int count;
    } rows[] = {
        {"nothing silenced", QString(), 0},
        {"one of the two listed", opensslKey(inTwenty), 1},
        {"both listed", opensslKey(inTen) + opensslKey(inTwenty), 2},
        {"one not listed", opensslKey(inSixty), 0},
        {"one listed and one not", opensslKey(inSixty) + opensslKey(inTen), 1},
        {"a key in lower case", opensslKey(inTen).toLower(), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(setUserSetting(SettingKey, row.setting));
        const ExpiringCertificates expiring(nullptr);
        EXPECT_EQ(expiring.silencedCount(), row.count);
    }
}

// The box starts ticked when every listed certificate was silenced before; starting so writes
// nothing, only the user's click does.
TEST_F(ExpiryCheckTest, TheStartingStateOfTheBoxWritesNothing)
{
    storeEndingIn(10, "In ten days");
    storeEndingIn(20, "In twenty days");
    ExpiringCertificates expiring(nullptr);
    ASSERT_EQ(expiring.certificates()->size(), 2);
    ASSERT_TRUE(setUserSetting(SettingKey, "as it was"));
    for (const int ignored : {0, 1, 2}) {
        SCOPED_TRACE(ignored);
        QCheckCertificatesDialog dialog(nullptr, expiring.certificates(), ignored, &m_parent);
        EXPECT_EQ(dialog.findChild<QCheckBox*>("warningCheckBox")->isChecked(), ignored == 2);
        EXPECT_EQ(getUserSetting(SettingKey), "as it was");
    }
}

// A choice refused on a full disk is said with the disk named, the box shows again what the file
// holds and the setting stays as it was; with room again the same click is stored. The disk is full
// where the file lies, or where its new text is made (the temporary folder).
TEST_F(ExpiryCheckTest, AChoiceOnAFullDiskSaysSoAndKeepsTheSetting)
{
    const QString inTen = storeEndingIn(10, "In ten days");
    for (const bool temporaryFolder : {false, true}) {
        SCOPED_TRACE(temporaryFolder ? "the temporary folder full" : "the settings' folder full");
        ASSERT_TRUE(setUserSetting(SettingKey, "as it was"));
        KeysteadTest::SettingsOnSmallDisks disks;
        if (!disks.available()) {
            GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
        }
        KeysteadTest::SmallFileSystem& full = disks.disk(temporaryFolder);
        const QByteArray before = TempDir::readFile(getUserSettingsFilePath());
        ExpiringCertificates expiring(nullptr);
        QCheckCertificatesDialog dialog(nullptr, expiring.certificates(), expiring.silencedCount(), &m_parent);
        auto* box = dialog.findChild<QCheckBox*>("warningCheckBox");
        ASSERT_TRUE(full.fill());
        ModalDriver driver;
        QList<Box> boxes;
        recordBox(driver, &boxes);
        box->click();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.first().text, QStringLiteral("The choice could not be saved in the user settings file %1.\n\n"
                                                     "There is not enough space on the disk.")
                                          .arg(leftToRightIsolated(getLogFolderPath() + "ksuconf.ini")));
        EXPECT_FALSE(box->isChecked()) << "the box shows a choice that was not saved";
        // Read as bytes: a setting is read through a copy in the temporary folder, full here.
        EXPECT_EQ(TempDir::readFile(getUserSettingsFilePath()), before);

        full.empty();
        box->click();
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(getUserSetting(SettingKey), "as it was" + opensslKey(inTen));
    }
}

// A choice that cannot be saved (a link planted at the file's name, which is neither read nor
// written) names the file in every language as one piece kept left to right, its folders joined by
// single slashes, and the box goes back to what the file holds, ticked or not.
TEST_F(ExpiryCheckTest, AChoiceNotSavedNamesTheFileInOnePieceAndShowsWhatTheFileHolds)
{
    storeEndingIn(10, "In ten days");
    const QString file = getUserSettingsFilePath();
    ASSERT_TRUE(QDir().mkpath(getLogFolderPath()));
    QFile::remove(file);
    ASSERT_TRUE(QFile::link(m_dir.filePath("elsewhere.ini"), file));
    const QString named = leftToRightIsolated(getLogFolderPath() + "ksuconf.ini");
    for (const char* language : {"en", "ar", "br", "pt"}) {
        for (const int silenced : {0, 1}) {
            SCOPED_TRACE(std::string(language) + (silenced != 0 ? ", silenced" : ", not silenced"));
            const KeysteadTest::LanguageScope speaking(language);
            ASSERT_TRUE(speaking.loaded());
            ExpiringCertificates expiring(nullptr);
            QCheckCertificatesDialog dialog(nullptr, expiring.certificates(), silenced, &m_parent);
            auto* box = dialog.findChild<QCheckBox*>("warningCheckBox");
            ASSERT_EQ(box->isChecked(), silenced != 0);
            ModalDriver driver;
            QList<Box> boxes;
            recordBox(driver, &boxes);
            box->click();
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes.first().text.contains(named)) << boxes.first().text.toStdString();
            EXPECT_FALSE(boxes.first().text.contains("//")) << boxes.first().text.toStdString();
            EXPECT_EQ(box->isChecked(), silenced != 0);
        }
    }
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("elsewhere.ini")));
}

TEST_F(ExpiryCheckTest, ViewAndDoubleClickOpenTheSelectedCertificate)
{
    storeEndingIn(10, "In ten days");
    storeEndingIn(20, "In twenty days");
    ExpiringCertificates expiring(nullptr);
    QCheckCertificatesDialog dialog(nullptr, expiring.certificates(), 0, &m_parent);
    auto* tree = dialog.findChild<QTreeWidget*>("certficatesTreeWidget");
    ASSERT_EQ(tree->topLevelItemCount(), 2);

    ModalDriver driver;
    QStringList owners;
    QList<QWidget*> parents;
    for (int i = 0; i < 2; ++i) {
        driver.answerWith([&](QDialog& viewer) {
            // Status, version and serial come first.
            owners << informationTree(viewer)->topLevelItem(3)->text(1);
            parents << viewer.parentWidget();
            viewer.reject();
            return viewer.result();
        });
    }
    tree->setCurrentItem(tree->topLevelItem(1));
    dialog.findChild<QPushButton*>("viewCertificateButton")->click();
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    ASSERT_EQ(driver.captured().size(), 2);
    EXPECT_EQ(driver.captured().at(0).className, "QViewCertificateDialog");
    EXPECT_EQ(owners, QStringList({"CN=" + tree->topLevelItem(1)->text(0), "CN=" + tree->topLevelItem(0)->text(0)}));
    EXPECT_EQ(parents, (QList<QWidget*>{&dialog, &dialog}));
}

TEST_F(ExpiryCheckTest, AnySlotEventEndsTheWarning)
{
    storeEndingIn(10, "In ten days");
    ExpiringCertificates expiring(nullptr);
    QPKCSManager manager;
    for (const int status : {int(SlotTokenInserted), int(SlotTokenRemoved), 0x01}) {
        SCOPED_TRACE(status);
        QCheckCertificatesDialog dialog(&manager, expiring.certificates(), 0, &m_parent);
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        manager.notifySlotsChanged(7, status);
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    }
}
