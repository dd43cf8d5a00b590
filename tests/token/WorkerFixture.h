#pragma once

#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "tests/support/SoftHsmFixture.h"
#include "tests/support/TempDir.h"
#include "token/Features.h"
#include "token/FeaturesThread.h"
#include "token/PKCS11Features.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"

namespace KeysteadTest {

// One signal of the worker as the GUI thread receives it: queued, in the order emitted.
struct Emission
{
    QString name;
    QVariantList arguments;
};

// Receives every signal of a worker on the thread that made the log (a queued connection, like the
// main window's) and re-emits it as seen(name, arguments), so one QSignalSpy holds them all in order.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    explicit SignalLog(Features* worker);

    static bool isEndSignal(const QString& name);

signals:
    void seen(QString name, QVariantList arguments);

private:
    void record(const char* name, QVariantList arguments);
};

// The main window's worker, with a look at what it still holds after a request.
class InspectableWorker : public PKCS11Features
{
public:
    using PKCS11Features::PKCS11Features;

    // Read between requests only.
    bool holdsCredentials() const { return !puk.isEmpty() || !pin.isEmpty(); }
    // The session the enrolment steps opened for themselves; 0 when none is open.
    CK_SESSION_HANDLE enrolmentSession() const { return ownSession; }
    CK_OBJECT_HANDLE enrolmentPublicKey() const { return publicKey; }
};

// The token module stand-in over a fresh copy of the demo tokens, a QPKCSManager bound to it, and a
// PKCS11Features worker on its own thread.
class WorkerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Queues the request by slot name (as the callers do) and returns what the GUI thread received
    // up to the end of the request: everything the worker emitted for it, whether an end signal
    // came or not (after a time-out the list simply has none).
    template <typename... Args>
    QList<Emission> request(const char* slot, Args... arguments)
    {
        const int before = m_spy->count();
        const bool queued = QMetaObject::invokeMethod(worker(), slot, Qt::AutoConnection, arguments...);
        EXPECT_TRUE(queued) << slot;
        return collect(before);
    }

    InspectableWorker* worker() const { return static_cast<InspectableWorker*>(m_thread->worker()); }
    QPKCSManager& manager() { return *m_manager; }

    CK_SESSION_HANDLE openSession(CK_SLOT_ID slot);
    CK_SESSION_HANDLE openUserSession(CK_SLOT_ID slot);
    // Objects of the class on the token of the session, in the token's order.
    QVector<CK_OBJECT_HANDLE> objects(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass);
    QByteArray attribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);

    // Test control of the module stand-in.
    void inject(const char* function, CK_RV rv, int count = 1);
    // The same once `after` calls of the function went to the module unchanged.
    void injectAfter(const char* function, CK_RV rv, int count, int after);
    // The same, but each of those calls is made before it answers `rv`.
    void injectMade(const char* function, CK_RV rv, int count, int after);
    // Writes of the attribute on objects of the class are refused as read-only, until the reset.
    void fixAttribute(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type);
    // Lifts injections and fixed attributes and clears the call log.
    void resetModuleControl();
    std::string callLog() const;
    void clearCallLog();
    int postSlotEvent(CK_SLOT_ID slot);

    // Ends the worker's thread and finalises the module, so another process can use the tokens.
    void releaseModule();
    // Loads the module again after releaseModule, with a new worker on its own thread: the tokens as
    // another process left them. Sessions opened before are gone.
    void restartModule();
    // `pkcs11-tool` over the stand-in with the test's tokens (after releaseModule), through the
    // shared runner; its standard output and error. Only where toolUsable().
    QString pkcs11Tool(const QStringList& arguments) const;
    static bool toolUsable();

    std::unique_ptr<SoftHsmFixture> m_tokens;
    std::unique_ptr<QPKCSManager> m_manager;
    std::unique_ptr<QJavaCardManager> m_javaCard;
    std::unique_ptr<FeaturesThread> m_thread;
    std::unique_ptr<SignalLog> m_log;
    std::unique_ptr<QSignalSpy> m_spy;
    TempDir m_dir;

    // A control function of the module stand-in, found on the module the manager loaded.
    void* controlSymbol(const char* name) const;
    // A control function of the Java Card library stand-in.
    void* javaCardControl(const char* name) const;

    // What the GUI thread received from the spy's row `from` on, up to the end of the request
    // queued before this call.
    QList<Emission> collect(int from);
};

// The emissions' names in order, for messages.
QStringList names(const QList<Emission>& emissions);
// How many of the emissions are end signals.
int endSignals(const QList<Emission>& emissions);

} // namespace KeysteadTest
