#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Folders.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/MainWindowFixture.h"
#include "token/QKSUThread.h"
#include "ui/QTWMenuWidget.h"
#include "ui/token/QLoginDialog.h"
#include "vendorabi/VendorP11.h"

using KeysteadTest::MainWindowFixture;
using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using KeysteadTest::waitUntil;

namespace {

constexpr CK_ULONG NoToken = 0xFFFFFFFF;
constexpr CK_SLOT_ID BlankSlot = 1;

class TokenTreeTest : public MainWindowFixture
{
};

// The icon the theme file gives, for comparing a row's icon by its pixels.
QImage themeIconImage(const QString& name)
{
    return QIcon(getThemePath(name)).pixmap(16, 16).toImage();
}

QImage rowIconImage(const QTreeWidgetItem* row)
{
    return row->icon(0).pixmap(16, 16).toImage();
}

// The demo token's sessions that the window and what it left running opened and did not close, in
// a call log with thread ids. The token layer's reading thread (the one that reads token
// information) is left out: a stop may cut its read short, and the module's finalisation then
// closes what it had open.
int windowSessionsLeftOpen(const std::string& log)
{
    std::set<std::string> readers;
    std::vector<std::pair<std::string, std::string>> calls;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t thread = line.rfind(" thread=");
        if (thread == std::string::npos) {
            continue;
        }
        calls.emplace_back(line.substr(0, thread), line.substr(thread));
        if (line.rfind("C_GetTokenInfo", 0) == 0) {
            readers.insert(line.substr(thread));
        }
    }
    int open = 0;
    for (const auto& [call, thread] : calls) {
        if (readers.count(thread) != 0) {
            continue;
        }
        open += call.rfind("C_OpenSession slot=0 ", 0) == 0 ? 1 : 0;
        open -= call.rfind("C_CloseSession ", 0) == 0 ? 1 : 0;
    }
    return open;
}

} // namespace

TEST_F(TokenTreeTest, RowsStartWithTheReaderAndAreFilledByTheRefresh)
{
    buildWindow();
    // Right after construction nothing is read yet: reader names, with or without a token.
    EXPECT_EQ(rowSlots(), (QList<CK_SLOT_ID>{0, 1, 2}));
    EXPECT_EQ(rowText(0), "Virtual Reader 0|reading...");
    EXPECT_EQ(rowText(1), "Virtual Reader 1|reading...");
    EXPECT_EQ(rowText(2), "Virtual Reader 2|absent");
    EXPECT_EQ(flagsOf(0), 0u);
    EXPECT_EQ(flagsOf(2), NoToken);
    EXPECT_EQ(rowIconImage(rowOf(0)), themeIconImage("icons/icon_token_absent.png"));
    EXPECT_EQ(m_window->findChild<QStackedWidget*>("mainStackedWidget")->currentIndex(), 0);
    EXPECT_TRUE(m_window->findChild<QRadioButton*>("tokensRadioButton")->isChecked());

    // The first row is selected with a session on its slot.
    EXPECT_EQ(selectedSlot(), 0u);
    EXPECT_EQ(tree()->currentItem(), rowOf(0));
    CK_SLOT_ID sessionSlot = 99;
    ASSERT_TRUE(windowSessionSlot(&sessionSlot));
    EXPECT_EQ(sessionSlot, 0u);

    waitFilled();
    EXPECT_EQ(rowText(0), "Demo Token|operational");
    EXPECT_EQ(rowText(1), "Blank Token|uninitialized");
    EXPECT_EQ(rowText(2), "Virtual Reader 2|absent");
    EXPECT_NE(flagsOf(0) & CKF_TOKEN_INITIALIZED, 0u);
    EXPECT_EQ(flagsOf(1) & CKF_TOKEN_INITIALIZED, 0u);
    EXPECT_EQ(rowIconImage(rowOf(0)), themeIconImage("icons/icon_token_operational.png"));
    EXPECT_EQ(rowIconImage(rowOf(1)), themeIconImage("icons/icon_token_uninitialized.png"));
    // The selected variant comes from the same name with "_selected".
    EXPECT_EQ(rowOf(0)->icon(0).pixmap(16, 16, QIcon::Selected).toImage(),
              themeIconImage("icons/icon_token_operational_selected.png"));
    // The refresh filled the certificate cache for the token it read.
    EXPECT_FALSE(m_window->pkcsManager()->cachedCertificates().isEmpty());
}

TEST_F(TokenTreeTest, TheRowsFollowTokenAndReaderEvents)
{
    buildWindow();
    waitFilled();
    struct Step
    {
        const char* name;
        std::function<void()> act;
        CK_SLOT_ID slot;
        int status;
        QString message;
        QList<CK_SLOT_ID> rows;
        // Slot and "text0|text1" of the changed row right after the event ("" when it is gone), and
        // after the refresh.
        QString rowNow;
        QString rowRead;
        CK_SLOT_ID selected;
    };
    const Step steps[] = {
        {"a token into the empty reader",
         [this] { insertToken(2, "Spare Token"); },
         2,
         0x10,
         "A token is inserted to the reader 'Virtual Reader 2'.",
         {0, 1, 2},
         "Virtual Reader 2|reading...",
         "Spare Token|operational",
         0},
        {"another program changes a token",
         [this] { postEvent(0); },
         0,
         0x40,
         "Another application updated the token 'Demo Token'.",
         {0, 1, 2},
         "Demo Token|updating...",
         "Demo Token|operational",
         0},
        {"the token taken out",
         [this] { removeToken(2); },
         2,
         0x20,
         "Token 'Spare Token' is removed.",
         {0, 1, 2},
         "Virtual Reader 2|absent",
         "Virtual Reader 2|absent",
         0},
        {"the selected token's reader unplugged",
         [this] { setReaderPresent(0, false); },
         0,
         0x22,
         "Reader with Token 'Demo Token' is removed.",
         {1, 2},
         "",
         "",
         1},
        {"the reader plugged in again with its token",
         [this] { setReaderPresent(0, true); },
         0,
         0x11,
         "A token is inserted to the reader 'Virtual Reader 0'.",
         {1, 2, 0},
         "Virtual Reader 0|reading...",
         "Demo Token|operational",
         1},
        {"an empty reader unplugged",
         [this] { setReaderPresent(2, false); },
         2,
         0x02,
         "Reader 'Virtual Reader 2' is removed.",
         {1, 0},
         "",
         "",
         1},
        {"an empty reader plugged in",
         [this] { setReaderPresent(2, true); },
         2,
         0x01,
         "Reader 'Virtual Reader 2' is inserted.",
         {1, 0, 2},
         "Virtual Reader 2|absent",
         "Virtual Reader 2|absent",
         1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = slotEvents().size();
        step.act();
        ASSERT_TRUE(waitForEvent(before));
        EXPECT_EQ(slotEvents().last(), qMakePair(step.slot, step.status));
        EXPECT_EQ(statusLabel()->text(), step.message);
        EXPECT_TRUE(statusLabel()->isVisible() || !m_window->isVisible());
        EXPECT_EQ(rowSlots(), step.rows);
        EXPECT_EQ(rowText(step.slot), step.rowNow);
        ASSERT_TRUE(waitUntil([&] { return rowText(step.slot) == step.rowRead; }))
            << qPrintable(rowText(step.slot));
        EXPECT_EQ(selectedSlot(), step.selected);
        EXPECT_EQ(tree()->currentItem(), m_window->selectedTokenItem());
        // The module opens no session on a blank token; the window then holds none.
        if (step.selected == BlankSlot) {
            EXPECT_EQ(m_window->currentSession(), 0u);
            continue;
        }
        CK_SLOT_ID sessionSlot = 99;
        ASSERT_TRUE(windowSessionSlot(&sessionSlot));
        EXPECT_EQ(sessionSlot, step.selected);
    }
    // One published event per change, each seen exactly once.
    EXPECT_EQ(slotEvents().size(), static_cast<int>(std::size(steps)));
}

TEST_F(TokenTreeTest, AnEventOnTheObjectPageGoesBackToTheTokenSection)
{
    buildWindow();
    waitFilled();
    auto* pages = m_window->findChild<QStackedWidget*>("mainStackedWidget");
    m_window->findChild<QRadioButton*>("objectRadioButton")->setChecked(true);
    pages->setCurrentIndex(1);
    menu()->clear();

    const int before = slotEvents().size();
    postEvent(1);
    ASSERT_TRUE(waitForEvent(before));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(m_window->findChild<QRadioButton*>("tokensRadioButton")->isChecked());
    EXPECT_EQ(menu()->count(), 10);

    // On the Preferences page an event changes the rows but not the page.
    m_window->on_preferencesRadioButton_clicked();
    postEvent(1);
    ASSERT_TRUE(waitForEvent(before + 1));
    EXPECT_EQ(pages->currentIndex(), 5);
}

TEST_F(TokenTreeTest, TheStateTextAndIconFollowTheTokenFlags)
{
    buildWindow();
    waitFilled();
    struct Case
    {
        const char* name;
        std::function<void()> set;
        QString row;
        const char* icon;
        CK_ULONG flagsSet;
        CK_ULONG flagsClear;
    };
    using namespace vendorp11;
    const Case cases[] = {
        {"user PIN locked", [this] { setPinState(0, CKAID_USER_PIN, 0, true); }, "Demo Token|PIN locked",
         "icons/icon_token_blocked.png", CKF_USER_PIN_LOCKED, CKF_SO_PIN_LOCKED},
        {"both locked", [this] { setPinState(0, CKAID_SO_PIN, 0, true); }, "Demo Token|locked",
         "icons/icon_token_blocked.png", CKF_USER_PIN_LOCKED | CKF_SO_PIN_LOCKED, 0},
        {"PUK locked", [this] { setPinState(0, CKAID_USER_PIN, 10, false); }, "Demo Token|PUK locked",
         "icons/icon_token_blocked.png", CKF_SO_PIN_LOCKED, CKF_USER_PIN_LOCKED},
        {"ready again", [this] { setPinState(0, CKAID_SO_PIN, 10, false); }, "Demo Token|operational",
         "icons/icon_token_operational.png", CKF_TOKEN_INITIALIZED, CKF_USER_PIN_LOCKED | CKF_SO_PIN_LOCKED},
        {"a model ending in C0", [this] { setModel(0, "Virtual Token C0"); }, "Demo Token|operational",
         "icons/icon_token_operational.png", 0x80000000 | CKF_TOKEN_INITIALIZED, 0},
        {"another model", [this] { setModel(0, "Virtual Token"); }, "Demo Token|operational",
         "icons/icon_token_operational.png", CKF_TOKEN_INITIALIZED, 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        const int before = slotEvents().size();
        postEvent(0);
        ASSERT_TRUE(waitForEvent(before));
        ASSERT_TRUE(waitUntil([this] { return treeFilled(); }));
        EXPECT_EQ(rowText(0), c.row);
        EXPECT_EQ(rowIconImage(rowOf(0)), themeIconImage(c.icon));
        EXPECT_EQ(flagsOf(0) & c.flagsSet, c.flagsSet);
        EXPECT_EQ(flagsOf(0) & c.flagsClear, 0u);
    }
}

TEST_F(TokenTreeTest, AnUnrecognisedTokenIsReadAgainAtEveryRefresh)
{
    buildWindow();
    waitFilled();
    StandInControl::setUnrecognised(1, true);
    const int before = slotEvents().size();
    postEvent(1);
    ASSERT_TRUE(waitForEvent(before));
    ASSERT_TRUE(waitUntil([this] { return rowText(1) == "Unknown Token|uninitialized"; }))
        << qPrintable(rowText(1));
    EXPECT_EQ(flagsOf(1), 0u);

    // Its flags stay 0, so the next refresh asks the module again.
    StandInControl::clearLog();
    m_window->showTokens();
    ASSERT_TRUE(waitUntil([this] { return rowText(1) == "Unknown Token|uninitialized"; }));
    EXPECT_GE(StandInControl::callCount("C_GetTokenInfo slot=1"), 1);
}

TEST_F(TokenTreeTest, AFailingWaitPublishesNothingAndBacksOff)
{
    // Every wait fails: the watcher must neither publish events nor ask again at once.
    StandInControl::inject("C_WaitForSlotEvent", CKR_DEVICE_ERROR, 1000);
    buildWindow();
    waitFilled();
    QElapsedTimer sinceCleared;
    sinceCleared.start();
    StandInControl::clearLog();
    // Three attempts: whatever pause the watcher had reached, the two between them together last at
    // least 250 + 500 ms (the pauses start at 250 ms and double); one that asked again at once would
    // make them in a moment.
    ASSERT_TRUE(waitUntil([] { return StandInControl::callCount("C_WaitForSlotEvent") >= 3; }, 30000));
    EXPECT_GE(sinceCleared.elapsed(), QKSUThread::FirstBackOffMs * 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(slotEvents().isEmpty());
    EXPECT_EQ(rowText(0), "Demo Token|operational");
}

TEST_F(TokenTreeTest, TheSessionFollowsTheSelectedRow)
{
    buildWindow();
    waitFilled();
    int before = slotEvents().size();
    insertToken(2, "Spare Token");
    ASSERT_TRUE(waitForEvent(before));
    waitFilled();
    QPKCSManager* manager = m_window->pkcsManager();
    const CK_SESSION_HANDLE first = m_window->currentSession();
    ASSERT_NE(first, 0u);
    // Whole lines: "session=1" is also the start of "session=12".
    const std::string closeFirst = "C_CloseSession session=" + std::to_string(first) + "\n";

    StandInControl::clearLog();
    m_window->selectTokenItem(rowOf(0));
    EXPECT_EQ(m_window->currentSession(), first);
    EXPECT_EQ(StandInControl::callLog().find(closeFirst), std::string::npos);

    tree()->setCurrentItem(rowOf(2));
    const CK_SESSION_HANDLE second = m_window->currentSession();
    ASSERT_NE(second, 0u);
    const std::string log = StandInControl::callLog();
    const size_t closed = log.find(closeFirst);
    const size_t opened = log.find("C_OpenSession slot=2");
    ASSERT_NE(closed, std::string::npos) << log;
    ASSERT_NE(opened, std::string::npos) << log;
    EXPECT_LT(closed, opened);
    CK_SLOT_ID slot = 99;
    {
        const StandInControl::OwnCalls own;
        EXPECT_EQ(manager->sessionSlotID(second, &slot), 0u);
        EXPECT_EQ(slot, 2u);
        EXPECT_NE(manager->sessionSlotID(first, &slot), 0u);
    }

    // A token taken out takes its session with it; the row keeps no handle.
    before = slotEvents().size();
    removeToken(2);
    ASSERT_TRUE(waitForEvent(before));
    EXPECT_EQ(selectedSlot(), 2u);
    EXPECT_EQ(m_window->currentSession(), 0u);
}

// On a real card every module call is card input and output: the session that follows the selected
// row is checked, closed and opened off the GUI thread, whether the user picks another row or a
// token leaves and comes back (the fixture checks no call ran on the GUI thread).
TEST_F(TokenTreeTest, TheSessionFollowsTheRowOffTheGuiThread)
{
    buildWindow();
    waitFilled();
    const struct
    {
        const char* name;
        std::function<void()> act;
        CK_SLOT_ID selected;
        bool session;
    } steps[] = {
        {"another row chosen", [this] { tree()->setCurrentItem(rowOf(BlankSlot)); }, BlankSlot, false},
        {"back to the first row", [this] { tree()->setCurrentItem(rowOf(0)); }, 0, true},
        {"the same row again", [this] { m_window->selectTokenItem(rowOf(0)); }, 0, true},
        {"its token removed",
         [this] {
             const int before = slotEvents().size();
             removeToken(0);
             ASSERT_TRUE(waitForEvent(before));
         },
         0, false},
        {"its token inserted",
         [this] {
             const int before = slotEvents().size();
             insertToken(0, "Demo Token");
             ASSERT_TRUE(waitForEvent(before));
             waitFilled();
         },
         0, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        StandInControl::clearLog();
        step.act();
        const CK_SESSION_HANDLE session = m_window->currentSession();
        EXPECT_NE(StandInControl::callLog().find("Session"), std::string::npos) << "the step made no session call";
        EXPECT_EQ(selectedSlot(), step.selected);
        EXPECT_EQ(session != 0, step.session);
        if (step.session) {
            CK_SLOT_ID sessionSlot = 99;
            ASSERT_TRUE(windowSessionSlot(&sessionSlot));
            EXPECT_EQ(sessionSlot, step.selected);
        }
    }
}

// The window closed while its session follows the row (the user's choice, or a slot event of the
// selected token) goes at once, without waiting for the token; a session the change opens is
// closed all the same, and the token layer ends. At every step of the change, and at moments
// chosen by how far the window got with its events, many times over.
TEST_F(TokenTreeTest, TheWindowGoesAtOnceDuringASessionChange)
{
    struct Change
    {
        const char* name;
        // The change's call that is still in the module when the window goes; none for a close at
        // whatever moment the change has reached.
        const char* held;
        // What comes before the change, and what starts it.
        std::function<void()> prepare;
        std::function<void()> start;
    };
    const std::function<void()> fromTheBlankRow = [this] {
        tree()->setCurrentItem(rowOf(BlankSlot));
        m_window->currentSession();
    };
    const std::function<void()> nothing = [] {};
    const std::function<void()> chooseTheFirstRow = [this] { tree()->setCurrentItem(rowOf(0)); };
    const std::function<void()> chooseTheBlankRow = [this] { tree()->setCurrentItem(rowOf(BlankSlot)); };
    const std::function<void()> anEventOfTheSelectedToken = [this] { postEvent(0); };
    std::vector<Change> changes = {
        {"a session opened for the chosen row", "C_OpenSession", fromTheBlankRow, chooseTheFirstRow},
        {"the old session closed for the chosen row", "C_CloseSession", nothing, chooseTheBlankRow},
        {"the session asked about after a slot event", "C_GetSessionInfo", nothing, anEventOfTheSelectedToken},
    };
    for (int round = 0; round < 24; ++round) {
        changes.push_back(round % 2 == 0
                              ? Change{"a moment of a change", nullptr, nothing, anEventOfTheSelectedToken}
                              : Change{"a moment of a change", nullptr, fromTheBlankRow, chooseTheFirstRow});
    }
    int round = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(std::string(change.name) + " #" + std::to_string(round));
        StandInControl::clearLog();
        StandInControl::logThreads(true);
        buildWindow();
        waitFilled();
        change.prepare();
        if (change.held != nullptr) {
            StandInControl::hold(change.held);
        }
        change.start();
        if (change.held != nullptr) {
            ASSERT_TRUE(StandInControl::awaitHeld(change.held));
        } else {
            // Later and later into the change, its slot event and its reads.
            for (int step = 0; step < round % 12; ++step) {
                QCoreApplication::processEvents();
            }
        }
        closeWindow();
        if (change.held != nullptr) {
            // The window is gone while the module still has the change's call.
            EXPECT_TRUE(StandInControl::awaitHeld(change.held));
            StandInControl::release(change.held);
        }
        m_tokens.reset();
        EXPECT_EQ(windowSessionsLeftOpen(StandInControl::callLog()), 0) << StandInControl::callLog();
        ++round;
    }
}

// A row's icon is made once per picture, however many events update the row: a new icon per
// update would render and keep its pictures anew each time, and the heap would grow with the
// events for as long as the program runs.
TEST_F(TokenTreeTest, RowIconsAreMadeOncePerPicture)
{
    buildWindow();
    waitFilled();
    QSet<qint64> icons;
    const auto noteIcons = [&] {
        for (const CK_SLOT_ID slot : rowSlots()) {
            icons.insert(rowOf(slot)->icon(0).cacheKey());
        }
    };
    noteIcons();
    for (int event = 0; event < 20; ++event) {
        const int before = slotEvents().size();
        postEvent(event % 2);
        ASSERT_TRUE(waitForEvent(before));
        noteIcons();
        waitFilled();
        noteIcons();
    }
    m_window->showTokens();
    waitFilled();
    noteIcons();
    // The absent reader's, the operational token's and the blank one's.
    EXPECT_EQ(icons.size(), 3);
}

TEST_F(TokenTreeTest, RowsAreSelectedAgainByTheirSlotWhenThePageIsRebuilt)
{
    buildWindow();
    waitFilled();
    tree()->setCurrentItem(rowOf(2));
    const auto refreshes = [this] {
        return QString::fromLatin1(TempDir::readFile(m_logPath)).count("Enter MainWindow::updateSlotsTimer");
    };
    const int before = refreshes();

    // Two rebuilds in a row leave one refresh pending.
    m_window->showTokens();
    m_window->showTokens();
    EXPECT_EQ(selectedSlot(), 2u);
    EXPECT_EQ(tree()->currentItem(), rowOf(2));
    waitRowsSettled();
    EXPECT_EQ(refreshes(), before + 1);
    EXPECT_EQ(rowText(1), "Blank Token|uninitialized");
}

TEST_F(TokenTreeTest, AnUnregisteredCardIsNoticedOncePerInsertion)
{
    buildWindow();
    // Only the first reader answers with a card.
    const QByteArray atr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
    m_tokens->setAtrReader([atr](const QString& reader, QByteArray& out) {
        if (reader != QLatin1String("Virtual Reader 0")) {
            return 1;
        }
        out = atr;
        return 0;
    });
    ModalDriver driver;
    waitFilled();
    ASSERT_EQ(driver.captured().size(), 1);
    EXPECT_EQ(driver.captured().first().className, "QueryUnknownMessage");

    // A refresh that no event asked for stays quiet.
    m_window->showTokens();
    waitRowsSettled();
    EXPECT_EQ(driver.captured().size(), 1);

    // The card put in again asks again.
    int before = slotEvents().size();
    removeToken(0);
    ASSERT_TRUE(waitForEvent(before));
    before = slotEvents().size();
    insertToken(0, "Demo Token");
    ASSERT_TRUE(waitForEvent(before));
    ASSERT_TRUE(waitUntil([&] { return driver.captured().size() == 2; }));

    // A card registered with a mask that covers its ATR is known: no notice.
    const QString hive =
        qEnvironmentVariable("KEYSTEAD_REGISTRY_DIR") + QStringLiteral("/HKEY_LOCAL_MACHINE.reg");
    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::Append));
    QByteArray pattern = atr;
    pattern[pattern.size() - 1] = 0;
    QByteArray mask(atr.size(), char(0xFF));
    mask[mask.size() - 1] = 0;
    const auto hex = [](const QByteArray& bytes) {
        return bytes.toHex(',').toLower();
    };
    file.write("\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Cryptography\\Calais\\SmartCards\\"
               "Test Card]\n\"ATR\"=hex:" +
               hex(pattern) + "\n\"ATRMask\"=hex:" + hex(mask) + "\n\"Crypto Provider\"=\"Test Provider\"\n");
    file.close();
    before = slotEvents().size();
    removeToken(0);
    ASSERT_TRUE(waitForEvent(before));
    before = slotEvents().size();
    insertToken(0, "Demo Token");
    ASSERT_TRUE(waitForEvent(before));
    waitRowsSettled();
    EXPECT_EQ(driver.captured().size(), 2);
}

namespace {

// Notes the texts of the token rows each time the list's viewport paints them.
class PaintedRows : public QObject
{
public:
    PaintedRows(QWidget* viewport, std::function<QStringList()> rows) : m_rows(std::move(rows))
    {
        viewport->installEventFilter(this);
    }
    QStringList last;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            last = m_rows();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QStringList()> m_rows;
};

} // namespace

// At start the notice of an unknown card comes over a window that shows its tokens: every row read,
// and painted on the screen as it reads, before the notice.
TEST_F(TokenTreeTest, TheWindowShowsItsTokensBeforeTheCardNotice)
{
    buildWindow();
    m_tokens->setAtrReader([](const QString& reader, QByteArray& out) {
        if (reader != QLatin1String("Virtual Reader 1")) {
            return 1;
        }
        out = QByteArray::fromHex("3B88800141424C414E4B306B");
        return 0;
    });
    const auto rows = [this] {
        QStringList texts;
        for (const CK_SLOT_ID slot : rowSlots()) {
            texts << rowText(slot);
        }
        return texts;
    };
    PaintedRows painted(tree()->viewport(), rows);
    ModalDriver driver;
    QStringList shownAtNotice;
    QStringList paintedAtNotice;
    bool exposedAtNotice = false;
    driver.answerWith([&](QDialog& notice) {
        shownAtNotice = rows();
        paintedAtNotice = painted.last;
        exposedAtNotice = m_window->windowHandle() != nullptr && m_window->windowHandle()->isExposed();
        notice.reject();
        return 0;
    });
    m_window->show();
    waitFilled();
    ASSERT_TRUE(waitUntil([&] { return driver.captured().size() == 1; }));
    EXPECT_EQ(driver.captured().first().className, "QueryUnknownMessage");
    EXPECT_TRUE(exposedAtNotice);
    EXPECT_EQ(shownAtNotice, (QStringList{"Demo Token|operational", "Blank Token|uninitialized",
                                          "Virtual Reader 2|absent"}));
    EXPECT_EQ(paintedAtNotice, shownAtNotice);
}

// The notice is about the card that came into its reader: events of other readers, and later
// events of its own reader that put no card in, leave it alone.
TEST_F(TokenTreeTest, TheCardNoticeIsForTheReaderWhoseCardCame)
{
    buildWindow();
    // The blank token's card is not registered; the demo card's reader gives no ATR.
    m_tokens->setAtrReader([](const QString& reader, QByteArray& out) {
        if (reader != QLatin1String("Virtual Reader 1")) {
            return 1;
        }
        out = QByteArray::fromHex("3B88800141424C414E4B306B");
        return 0;
    });
    ModalDriver driver;
    waitFilled();
    // At start, once.
    ASSERT_EQ(driver.captured().size(), 1);

    struct Step
    {
        const char* name;
        std::function<void()> event;
        int notices; // after the step, since the start
    };
    const Step steps[] = {
        {"the demo token removed", [this] { removeToken(0); }, 1},
        {"the demo token put back", [this] { insertToken(0, "Demo Token"); }, 1},
        {"an update of the blank token", [this] { postEvent(BlankSlot); }, 1},
        {"another update of the blank token", [this] { postEvent(BlankSlot); }, 1},
        {"the blank token removed", [this] { removeToken(BlankSlot); }, 1},
        {"the blank token put back", [this] { insertToken(BlankSlot, "free"); }, 2},
        {"an update after that", [this] { postEvent(BlankSlot); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = slotEvents().size();
        step.event();
        ASSERT_TRUE(waitForEvent(before));
        waitRowsSettled();
        EXPECT_EQ(driver.captured().size(), step.notices) << qPrintable(capturedClasses(driver).join(','));
    }
}

TEST_F(TokenTreeTest, TokenLabelsAreShownAsPlainText)
{
    buildWindow();
    waitFilled();
    for (const char* name : {"mainStatusLabel", "mainAreaLabel", "currentMenuLabel"}) {
        EXPECT_EQ(m_window->findChild<QLabel*>(name)->textFormat(), Qt::PlainText) << name;
    }
    // Anyone can write a token's label.
    const QString label = QStringLiteral("<b>x</b><img src=y>");
    {
        const StandInControl::OwnCalls own;
        ASSERT_EQ(m_window->pkcsManager()->initToken(1, SoftHsmFixture::soPin(), label), 0u);
    }
    int before = slotEvents().size();
    postEvent(1);
    ASSERT_TRUE(waitForEvent(before));
    ASSERT_TRUE(waitUntil([&] { return rowText(1) == label + "|operational"; })) << qPrintable(rowText(1));
    before = slotEvents().size();
    removeToken(1);
    ASSERT_TRUE(waitForEvent(before));
    EXPECT_EQ(statusLabel()->text(), "Token '" + label + "' is removed.");
}

TEST_F(TokenTreeTest, ALogInDialogEndsWhenItsTokenGoesAway)
{
    buildWindow();
    waitFilled();
    QLoginDialog dialog(m_window->pkcsManager(), m_window->currentSession(), m_window.get());
    dialog.awaitPreparation();
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();

    // Another reader's event leaves it open. Which slot the session lies on is asked off the GUI
    // thread.
    int before = slotEvents().size();
    insertToken(2, "Spare Token");
    ASSERT_TRUE(waitForEvent(before));
    dialog.awaitPreparation();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    before = slotEvents().size();
    removeToken(0);
    ASSERT_TRUE(waitForEvent(before));
    dialog.awaitPreparation();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), 0);
}
