// The worker's protocol: its state, its answer to slot events, the small operations, and the
// values it hands the initialisation wizard.
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>

#include "foundation/Logger.h"

#include "tests/token/WorkerFixture.h"
#include "token/FeaturesThread.h"
#include "token/RenewalFeatures.h"
#include "token/SelfEnrollFeatures.h"

using namespace KeysteadTest;

namespace {

class FeaturesProtocolTest : public WorkerFixture
{
protected:
    // Sets the SO PIN tries of the slot's token (credential 1).
    void setPukTries(CK_SLOT_ID slot, CK_ULONG tries, CK_ULONG maxTries)
    {
        using SetPinState = int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int);
        auto set = reinterpret_cast<SetPinState>(controlSymbol("simp11_set_pin_state"));
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set(slot, 1, tries, maxTries, 0, 0), 0);
    }

    // Runs the events the GUI thread has waiting, then asks the worker for a marker: everything the
    // worker emitted for the events comes before it.
    QList<Emission> afterSlotEvent(CK_SLOT_ID slot, int status)
    {
        manager().notifySlotsChanged(slot, status);
        return request("getSlotID");
    }
};

namespace {

// Holds the worker's next request inside itself: its result signal reaches this handler on the
// worker's thread, where it waits until the test lets it go.
class RequestHold
{
public:
    explicit RequestHold(Features* worker)
    {
        QThread* const workerThread = worker->thread();
        std::shared_future<void> released = m_release.get_future().share();
        m_holder = QObject::connect(
            worker, &Features::messageDialogQuint32, worker,
            [this, released, workerThread] {
                if (QThread::currentThread() == workerThread) {
                    m_inside.set_value();
                    released.wait();
                }
            },
            Qt::DirectConnection);
    }
    // A test that stops early lets the request go all the same.
    ~RequestHold() { release(); }
    RequestHold(const RequestHold&) = delete;
    RequestHold& operator=(const RequestHold&) = delete;

    // Whether the request came to be held, within 30 seconds.
    bool entered() { return m_inside.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.set_value();
        }
        QObject::disconnect(m_holder);
    }

private:
    std::promise<void> m_inside;
    std::promise<void> m_release;
    QMetaObject::Connection m_holder;
    bool m_released = false;
};

} // namespace

TEST_F(FeaturesProtocolTest, ClearKeepsTheOrderAndForgetsTheOperation)
{
    Features* w = worker();
    w->setSlotID(3);
    w->setType(1);
    w->setSession(77);
    w->setOrderID("10-2024-5");
    w->setStatus(3);
    w->setIsRenewal(1);
    w->setCN("Ana");
    w->setManagement_pass("secret");
    w->setFolderPath("/somewhere");
    ASSERT_EQ(request("clear").size(), 0);

    EXPECT_EQ(w->getSlotID(), 0u);
    EXPECT_EQ(w->getCN(), QString());
    EXPECT_EQ(w->getManagementPass(), QString());
    EXPECT_EQ(w->getOrderID(), "10-2024-5");
    EXPECT_TRUE(w->isRenewal());
    EXPECT_TRUE(w->isANormalRenewal());
    w->setIsRenewal(2);
    EXPECT_TRUE(w->isRenewal());
    EXPECT_FALSE(w->isANormalRenewal());
}

TEST_F(FeaturesProtocolTest, SlotEventsEndOnlyTheWizardOfTheirOwnSlot)
{
    // Nothing waits yet: no event is answered, not even one for the worker's slot.
    worker()->setSlotID(1);
    EXPECT_EQ(names(afterSlotEvent(1, 0x40)), QStringList());

    // The wizard of slot 1 has asked for its values.
    const QList<Emission> values = request("getValuesToken");
    EXPECT_EQ(endSignals(values), 0) << names(values).join(' ').toStdString();

    // Another token's event leaves it alone; its own ends it, once.
    EXPECT_EQ(names(afterSlotEvent(0, 0x20)), QStringList());
    EXPECT_EQ(names(afterSlotEvent(1, 0x20)), QStringList{"done"});
    EXPECT_EQ(names(afterSlotEvent(1, 0x10)), QStringList());
}

TEST_F(FeaturesProtocolTest, AnEndedInitialisationIsNotEndedAgainByAnEvent)
{
    worker()->setSlotID(1);
    request("getValuesToken");
    // getErrorStatus answers the wizard as a run does: its done ends the exchange.
    const QList<Emission> run = request("getErrorStatus", Q_ARG(uint, 0xA0));
    ASSERT_EQ(names(run), QStringList{"done"});
    EXPECT_EQ(run[0].arguments.value(0).toInt(), 0);
    EXPECT_EQ(names(afterSlotEvent(1, 0x20)), QStringList());
}

// A wizard that was cancelled never tells the worker; the next request from anyone else shows it
// is gone, and its slot's events must not end the dialog that sent that request.
TEST_F(FeaturesProtocolTest, AnotherRequestEndsTheWaitOfACancelledWizard)
{
    worker()->setSlotID(1);
    request("getValuesToken");
    worker()->setSession(openSession(0));
    ASSERT_EQ(names(request("doTokenLogin")), QStringList{"dotokenlogin"});
    EXPECT_EQ(names(afterSlotEvent(1, 0x20)), QStringList());
}

TEST_F(FeaturesProtocolTest, ErrorStatusAnswersByItsCode)
{
    const QList<Emission> ok = request("getErrorStatus", Q_ARG(uint, 0));
    ASSERT_EQ(names(ok), QStringList{"done"});
    EXPECT_EQ(ok[0].arguments.value(0).toInt(), 1);
}

TEST_F(FeaturesProtocolTest, TokenLoginAsksTheFlowOnlyWhenNobodyIsLoggedIn)
{
    const CK_SESSION_HANDLE session = openSession(0);
    worker()->setSession(session);
    const QList<Emission> notLoggedIn = request("doTokenLogin");
    ASSERT_EQ(names(notLoggedIn), QStringList{"dotokenlogin"});
    EXPECT_EQ(notLoggedIn[0].arguments.value(0).toULongLong(), session);

    ASSERT_EQ(manager().login(session, CKU_USER, SoftHsmFixture::userPin()), 0u);
    EXPECT_EQ(names(request("doTokenLogin")), QStringList{"closeThatWindow"});

    ASSERT_EQ(manager().closeSession(session), 0u);
    const QList<Emission> closed = request("doTokenLogin");
    ASSERT_EQ(names(closed), (QStringList{"messageError", "closeThatWindow"}));
    EXPECT_EQ(closed[0].arguments.value(0).toString(), "Session failed.");
}

TEST_F(FeaturesProtocolTest, WizardValuesOfAnInitialisedToken)
{
    worker()->setSlotID(0);
    worker()->setCACertificateFiles({"/old/ca.pem"});
    const QList<Emission> values = request("getValuesToken");
    ASSERT_EQ(names(values), (QStringList{"tokenInfoPinValues", "tokenLabel", "tokenModel"}));
    CK_TOKEN_INFO info{};
    ASSERT_EQ(manager().getTokenInfo(0, &info), 0u);
    EXPECT_EQ(values[0].arguments, (QVariantList{int(info.ulMinPinLen), int(info.ulMaxPinLen)}));
    EXPECT_EQ(values[1].arguments.value(0).toString(), "Demo Token");
    EXPECT_EQ(values[2].arguments.value(0).toString(), "Virtual Token");
}

TEST_F(FeaturesProtocolTest, WizardValuesOfABlankTokenProposeTheCommonName)
{
    struct Case
    {
        QString cn;
        QString label;
    };
    const Case cases[] = {
        {"A. Smith-Jones", "A__Smith_Jones"},
        // Letters beyond ASCII are word characters too.
        {QString::fromUtf8("José Müller"), QString::fromUtf8("José_Müller")},
        {"", ""},
    };
    for (const Case& c : cases) {
        worker()->setSlotID(1);
        worker()->setCN(c.cn);
        const QList<Emission> values = request("getValuesToken");
        ASSERT_EQ(names(values), (QStringList{"tokenInfoPinValues", "tokenLabel", "tokenModel"}));
        EXPECT_EQ(values[0].arguments, (QVariantList{4, 15}));
        EXPECT_EQ(values[1].arguments.value(0).toString(), c.label);
        // The worker keeps the label it proposed as the common name.
        EXPECT_EQ(worker()->getCN(), c.label);
    }
}

TEST_F(FeaturesProtocolTest, WizardValuesWarnAboutThePuk)
{
    const QString lastTry =
        "The PUK has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!";
    const QString countLow = "The PUK has previously been entered incorrectly.\nWARNING: Repeated login "
                             "failures may lock the token!";
    struct Case
    {
        CK_ULONG tries;
        QString warning;
    };
    // One try left also counts as low: only the stronger warning is shown.
    for (const Case& c : {Case{1, lastTry}, Case{4, countLow}, Case{10, QString()}}) {
        setPukTries(0, c.tries, 10);
        worker()->setSlotID(0);
        const QList<Emission> values = request("getValuesToken");
        QStringList warnings;
        for (const Emission& e : values) {
            if (e.name == "messageErrorPIN") {
                warnings.append(e.arguments.value(0).toString());
            }
        }
        EXPECT_EQ(warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning}) << c.tries;
    }
}

// Every kind of worker can be ended while it is busy: the owner's join waits for the running
// request, and requests still queued go with the worker.
// A caller touches the worker only between its requests. While one runs, debug builds refuse
// another thread's setter (the request may be reading that very field) and its direct request, and
// log both; from the moment the end signal can reach the caller, the caller is served again.
TEST_F(FeaturesProtocolTest, WhileARequestRunsOtherThreadsCanNeitherSetNorRequest)
{
#ifdef QT_NO_DEBUG
    GTEST_SKIP() << "only debug builds enforce the rule";
#endif
    const QString logPath = m_dir.filePath("worker.log");
    ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, logPath), 0u);

    // The request is held on the worker's thread until the test has tried the worker.
    RequestHold hold(worker());

    worker()->setSlotID(1);
    worker()->setSession(0);
    clearCallLog();
    const int before = m_spy->count();
    ASSERT_TRUE(QMetaObject::invokeMethod(worker(), "deleteObject", Qt::QueuedConnection,
                                          Q_ARG(CK_OBJECT_HANDLE, 0x7001)));
    ASSERT_TRUE(hold.entered());

    worker()->setSlotID(7);
    worker()->setCN(QStringLiteral("Ana"));
    worker()->deleteObject(0x7002);
    EXPECT_EQ(worker()->getSlotID(), 1u);
    EXPECT_EQ(worker()->getCN(), QString());
    hold.release();

    // The running request ends as it would have; the refused one never ran.
    const QList<Emission> emitted = collect(before);
    EXPECT_EQ(names(emitted), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(callLog().find("0x7002"), std::string::npos) << callLog();
    closeLogger();
    initLogger(ModeBasic, LogOff, LogInfo, QString());
    const QString log = QString::fromLatin1(TempDir::readFile(logPath));
    EXPECT_TRUE(log.contains(R"(] setSlotID refused: deleteObject still runs; wait for its end signal)")) << log.toStdString();
    EXPECT_TRUE(log.contains(R"(] setCN refused: deleteObject still runs;)")) << log.toStdString();
    EXPECT_TRUE(log.contains(R"(] Request deleteObject refused: deleteObject still runs;)")) << log.toStdString();

    // However soon the caller acts on an end signal, even while the request is still returning,
    // the worker takes its values.
    CK_SLOT_ID next = 100;
    int taken = 0;
    const QMetaObject::Connection caller =
        QObject::connect(m_log.get(), &SignalLog::seen, [&](const QString& name, const QVariantList&) {
            if (name == QLatin1String("done")) {
                worker()->setSlotID(++next);
                taken += worker()->getSlotID() == next ? 1 : 0;
            }
        });
    for (int i = 0; i < 200; ++i) {
        request("getErrorStatus", Q_ARG(uint, 0));
    }
    QObject::disconnect(caller);
    EXPECT_EQ(taken, 200);
}

// A flow that ends while the worker is still busy (a cancel, an error of its own) forgets the
// order's password all the same: the worker wipes it on its own thread once the request that runs
// there is over, and the request reads it undisturbed until then. In every kind of build.
TEST_F(FeaturesProtocolTest, TheOrdersPasswordIsForgottenOnTheWorkersThread)
{
    RequestHold hold(worker());

    worker()->setManagement_pass(QStringLiteral("order-pw"));
    worker()->setSlotID(1);
    worker()->setSession(0);
    const int before = m_spy->count();
    ASSERT_TRUE(QMetaObject::invokeMethod(worker(), "deleteObject", Qt::QueuedConnection,
                                          Q_ARG(CK_OBJECT_HANDLE, 0x7001)));
    ASSERT_TRUE(hold.entered());

    worker()->forgetManagementPassword();
    // Not from this thread while the request runs.
    EXPECT_EQ(worker()->getManagementPass(), QStringLiteral("order-pw"));
    hold.release();
    EXPECT_EQ(names(collect(before)), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));

    // A request queued after the wipe has seen it done.
    request("getSlotID");
    EXPECT_EQ(worker()->getManagementPass(), QString());
}

// The wipe a flow asks for at its end clears that flow's password only. The worker's thread is
// still busy when the flow ends (here held by the test), and the next log-in gives the worker the
// next order's password before the wipe has run: the next request goes with that password, and the
// first flow's is gone all the same, replaced by the setter.
TEST_F(FeaturesProtocolTest, AWipeAskedForByAnEndedFlowLeavesTheNextFlowsPassword)
{
    worker()->setManagement_pass(QStringLiteral("flow-1-pw"));
    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // However the test ends, the worker's thread goes on.
    std::shared_ptr<void> letGo(nullptr, [&release](void*) { release.set_value(); });
    ASSERT_TRUE(QMetaObject::invokeMethod(
        worker(),
        [&inside, released] {
            inside.set_value();
            released.wait();
        },
        Qt::QueuedConnection));
    ASSERT_EQ(inside.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    worker()->forgetManagementPassword();
    worker()->setManagement_pass(QStringLiteral("flow-2-pw"));
    letGo.reset();
    request("getSlotID");
    EXPECT_EQ(worker()->getManagementPass(), QStringLiteral("flow-2-pw"));

    // Asked for with nothing set since, the wipe clears it.
    worker()->forgetManagementPassword();
    request("getSlotID");
    EXPECT_EQ(worker()->getManagementPass(), QString());
}

TEST_F(FeaturesProtocolTest, WorkersEndAfterTheirRunningRequest)
{
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<Features> made;
        if (kind == 0) {
            made = std::make_unique<SelfEnrollFeatures>(&manager());
        } else {
            made = std::make_unique<RenewalFeatures>(&manager());
        }
        FeaturesThread thread(std::move(made));
        thread.worker()->setSlotID(0);
        for (int i = 0; i < 20; ++i) {
            QMetaObject::invokeMethod(thread.worker(), "getValuesToken", Qt::AutoConnection);
        }
        thread.stop();
        EXPECT_EQ(thread.worker(), nullptr);
    }
}

} // namespace
