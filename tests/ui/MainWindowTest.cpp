#include "ui/MainWindow.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "foundation/Configuration.h"
#include "foundation/Logger.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/framework/SharedColumnWidths.h"

using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;

namespace {

// Qt's warnings (a thread destroyed while running, a timer stopped from the wrong thread, ...)
// collected while the object lives.
class QtWarnings
{
public:
    // Installs handle as the process-wide message handler and keeps the one it replaced, which the
    // destructor puts back.
    QtWarnings() { m_previous = qInstallMessageHandler(&QtWarnings::handle); }
    ~QtWarnings() { qInstallMessageHandler(m_previous); }

    // A function-local static, so every instance shares the one list and it outlives them;
    // constructing a QtWarnings does not clear it, which is why the test clears it right after
    // making one.
    static QStringList& collected()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Debug and info messages are dropped and every other kind is kept; nothing is passed on
        // to the previous handler, so kept messages do not reach the console while a QtWarnings is
        // alive.
        if (type != QtDebugMsg && type != QtInfoMsg) {
            collected().append(message);
        }
    }

    QtMessageHandler m_previous = nullptr;
};

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        StandInControl::reset();
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, m_logPath), 0u);
    }
    void TearDown() override
    {
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
        freeConfiguration();
        StandInControl::reset();
    }

    // Each byte of the log becomes one character, which is enough for the searches on ASCII text
    // below.
    QString logText() const { return QString::fromLatin1(TempDir::readFile(m_logPath)); }

    TestInstallation m_installation;
    QString m_logPath = m_installation.scratchFolder() + QStringLiteral("/keystead.log");
};

// The header item's text of each column, left to right.
QStringList headers(QTreeWidget* tree)
{
    QStringList texts;
    for (int column = 0; column < tree->columnCount(); ++column) {
        texts << tree->headerItem()->text(column);
    }
    return texts;
}

// Each column's resize mode, in column order.
QList<QHeaderView::ResizeMode> resizeModes(QTreeWidget* tree)
{
    QList<QHeaderView::ResizeMode> result;
    for (int column = 0; column < tree->columnCount(); ++column) {
        result << tree->header()->sectionResizeMode(column);
    }
    return result;
}

} // namespace

TEST_F(MainWindowTest, BuildsTheWindowWithBothLibrariesLoaded)
{
    {
        const std::unique_ptr<TokenLayer> layer = KeysteadTest::startedTokenLayer();
        ASSERT_TRUE(layer);
        MainWindow window(*layer);
        EXPECT_EQ(window.objectName(), "MainWindow");
        EXPECT_EQ(window.windowTitle(), "Tarnwick Desk");
        EXPECT_EQ(window.minimumSize(), QSize(800, 600));
        EXPECT_EQ(window.maximumSize(), QSize(800, 600));
        EXPECT_TRUE(window.pkcsManager()->isBound());
        EXPECT_EQ(window.javaCardManager()->get_VersionJavaCard(), 8u);
        EXPECT_FALSE(window.windowIcon().isNull());

        auto* tokens = window.findChild<QRadioButton*>("tokensRadioButton");
        ASSERT_NE(tokens, nullptr);
        EXPECT_TRUE(tokens->isChecked());
        auto* objects = window.findChild<QRadioButton*>("objectRadioButton");
        ASSERT_NE(objects, nullptr);
        EXPECT_TRUE(objects->isHidden());

        auto* status = window.findChild<QLabel*>("mainStatusLabel");
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isHidden());
        EXPECT_TRUE(status->styleSheet().endsWith(";color:black;")) << status->styleSheet().toStdString();
        // Status texts can carry token labels: never read as markup.
        EXPECT_EQ(status->textFormat(), Qt::PlainText);
        EXPECT_TRUE(window.findChild<QLabel*>("mainStatusIcon")->isHidden());
        // The icon already carries its pixmap while hidden, so showing a message only has to
        // unhide it.
        EXPECT_FALSE(window.findChild<QLabel*>("mainStatusIcon")->pixmap(Qt::ReturnByValue).isNull());

        auto* tokenTree = window.findChild<QTreeWidget*>("tokensTreeWidget");
        auto* objectTree = window.findChild<QTreeWidget*>("objectsTreeWidget");
        auto* idTree = window.findChild<QTreeWidget*>("digitalIDsTreeWidget");
        ASSERT_TRUE(tokenTree && objectTree && idTree);
        EXPECT_EQ(headers(tokenTree), (QStringList{"Token Name", "Status"}));
        // The program's own words size their columns (whole in each language: SectionsTest); the
        // names from the token take the rest.
        EXPECT_EQ(resizeModes(tokenTree),
                  (QList<QHeaderView::ResizeMode>{QHeaderView::Stretch, QHeaderView::ResizeToContents}));
        EXPECT_EQ(headers(objectTree), (QStringList{"Type", "Label", "Private"}));
        // A large token's thousands of objects are measured once a listing is in, not with each row.
        EXPECT_EQ(resizeModes(objectTree),
                  (QList<QHeaderView::ResizeMode>{QHeaderView::Interactive, QHeaderView::Stretch,
                                                  QHeaderView::Interactive}));
        EXPECT_EQ(objectTree->iconSize(), QSize(24, 12));
        EXPECT_EQ(headers(idTree),
                  (QStringList{"Issued to", "Issued by", "Expiration Date", "Label", "Token"}));
        // The columns share the list's width (shown at the window's size: DigitalIdsPageTest), the
        // last one taking the rest.
        EXPECT_NE(idTree->findChild<SharedColumnWidths*>(), nullptr);
        EXPECT_TRUE(idTree->header()->stretchLastSection());
        EXPECT_EQ(idTree->iconSize(), QSize(24, 12));

        auto* pages = window.findChild<QStackedWidget*>("mainStackedWidget");
        ASSERT_NE(pages, nullptr);
        // Six pages, with tokensPage first and preferencesPage last.
        EXPECT_EQ(pages->count(), 6);
        EXPECT_EQ(pages->widget(0)->objectName(), "tokensPage");
        EXPECT_EQ(pages->widget(5)->objectName(), "preferencesPage");
    }
    // Read after the scope has ended, so it holds both the start-up lines and the shutdown lines.
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("PKCS#11 Path =  \"%1\"").arg(m_installation.pkcsModulePath())));
    EXPECT_TRUE(
        log.contains(QStringLiteral("JavaCard Path =  \"%1\"").arg(m_installation.javaCardLibraryPath())));
    EXPECT_TRUE(log.contains(QStringLiteral("[ INFO] ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Cryptoky Version =  \"2.40\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("Library Description = ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Manufacturer ID = ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Tarnwick Desk will close!")));
    EXPECT_TRUE(log.contains(QStringLiteral("Delete UI")));
    EXPECT_TRUE(log.contains(QStringLiteral("PKCS11 was finalized successfully.")));
}

TEST_F(MainWindowTest, ClosesQuicklyWhileTheSlotEventWaitIsBlocked)
{
    QtWarnings warnings;
    QtWarnings::collected().clear();
    // Three rounds, each with a fresh token layer and window, so a release that only works once
    // would fail in a later round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        StandInControl::reset();
        std::unique_ptr<TokenLayer> tokens = KeysteadTest::startedTokenLayer();
        ASSERT_TRUE(tokens);
        auto window = std::make_unique<MainWindow>(*tokens);
        // Written by the waiter thread and read only after it is joined.
        std::atomic<quint32> waitResult{0};
        QPKCSManager* manager = window->pkcsManager();
        // The token layer's own watcher waits too; another thread's wait must be released as well.
        std::thread waiter([manager, &waitResult] {
            CK_SLOT_ID slot = 0;
            waitResult = manager->waitForSlotEvent(&slot);
        });
        for (int look = 0; look < 4000 && StandInControl::callCount("C_WaitForSlotEvent") < 2; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(StandInControl::callCount("C_WaitForSlotEvent"), 2);

        // Times only the window's and the layer's destruction, while the waiter may still be
        // blocked.
        QElapsedTimer elapsed;
        elapsed.start();
        window.reset();
        tokens.reset();
        // Released by the module's finalisation, not by giving up after the unload wait.
        EXPECT_LT(elapsed.elapsed(), QPKCS::UnloadWaitMs);
        // The wait must have returned by now; its result is the PKCS#11 code for a library that is
        // not initialised, as returned once the module has been finalised.
        waiter.join();
        EXPECT_EQ(waitResult, static_cast<quint32>(CKR_CRYPTOKI_NOT_INITIALIZED));
    }
    // Checked once after all rounds, so a warning from any round fails the test.
    EXPECT_TRUE(QtWarnings::collected().isEmpty()) << QtWarnings::collected().join('\n').toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("stays loaded")));
}
