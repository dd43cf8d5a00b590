/*
 * Runs the PKCS11Features worker on its own thread against the token module and a Java Card
 * library, and turns its signals into one ordered list per request. SignalLog connects every
 * worker signal to a lambda on the test thread that re-emits it as seen(name, arguments), and a
 * single QSignalSpy records these. After a request is queued, collect queues a replyError with a
 * sentinel text, then reads spy rows until the sentinel comes back. This works because the worker
 * handles requests in order and queued signals arrive in order. The module must stay loaded while
 * control functions are called, and the thread must stop before the module is finalised.
 */
#include "tests/token/WorkerFixture.h"

#include <dlfcn.h>

#include "tests/support/Pkcs11Tool.h"

namespace KeysteadTest {

namespace {

// Asked for after each request: its answer marks the end of what the request emitted, because the
// worker runs its requests, and the GUI thread receives its signals, in order.
const QString Sentinel = QStringLiteral("end of request");

// Long enough for a token initialisation on a loaded machine; a request that hangs fails the test
// rather than the run.
constexpr int RequestTimeoutMs = 60000;

} // namespace

SignalLog::SignalLog(Features* worker)
{
    // With this as context, each lambda runs on the log's thread, so signals from the worker's
    // thread arrive queued and are recorded only while the test thread runs an event loop, as
    // QSignalSpy::wait does.
    connect(worker, &Features::changeMessageDialog, this,
            [this](QString m) { record("changeMessageDialog", {m}); });
    connect(worker, &Features::closeThatWindow, this, [this] { record("closeThatWindow", {}); });
    connect(worker, &Features::updateMainStatus, this,
            [this](QString m) { record("updateMainStatus", {m}); });
    connect(worker, &Features::saveOnP12File, this, [this] { record("saveOnP12File", {}); });
    connect(worker, &Features::closeWaitDialog, this, [this] { record("closeWaitDialog", {}); });
    connect(worker, &Features::tokenInfoPinValues, this, [this](int a, int b) {
        record("tokenInfoPinValues", {a, b});
    });
    connect(worker, &Features::tokenLabel, this, [this](QString m) { record("tokenLabel", {m}); });
    connect(worker, &Features::tokenModel, this, [this](QString m) { record("tokenModel", {m}); });
    connect(worker, &Features::dialogAlarmeFrame, this, [this](bool b) { record("dialogAlarmeFrame", {b}); });
    connect(worker, &Features::messageErrorPIN, this, [this](QString m) { record("messageErrorPIN", {m}); });
    connect(worker, &Features::pukRefused, this, [this](QString m) { record("pukRefused", {m}); });
    connect(worker, &Features::setMessage, this, [this](QString m) { record("setMessage", {m}); });
    connect(worker, &Features::messageDialogQuint32, this, [this](QString m, uint c) {
        record("messageDialogQuint32", {m, c});
    });
    connect(worker, &Features::messageDialogString, this, [this](QString m, QString d) {
        record("messageDialogString", {m, d});
    });
    connect(worker, &Features::messageInformation, this,
            [this](QString m) { record("messageInformation", {m}); });
    connect(worker, &Features::importFailed, this,
            [this](QString m, uint c) { record("importFailed", {m, c}); });
    connect(worker, &Features::done, this, [this](int r) { record("done", {r}); });
    connect(worker, &Features::emitError, this, [this](QString m) { record("emitError", {m}); });
    connect(worker, &Features::requestPassword, this, [this] { record("requestPassword", {}); });
    connect(worker, &Features::dotokenlogin, this,
            [this](CK_SESSION_HANDLE s) { record("dotokenlogin", {QVariant::fromValue<qulonglong>(s)}); });
    connect(worker, &Features::messageError, this, [this](QString m) { record("messageError", {m}); });
    connect(worker, &Features::sendModulusToCorvane, this, [this](QByteArray modulus, QString id, QString pw) {
        record("sendModulusToCorvane", {modulus, id, pw});
    });
    connect(worker, &Features::connectCorvane, this, [this](QByteArray request, QString id, CK_TOKEN_INFO info) {
        // CK_TOKEN_INFO is kept as the raw bytes of the struct, sizeof info long.
        record("connectCorvane", {request, id, QByteArray(reinterpret_cast<const char*>(&info), sizeof info)});
    });
    connect(worker, &Features::askPassprahse, this,
            [this](QByteArray request, QString id) { record("askPassprahse", {request, id}); });
    connect(worker, &Features::sesw_buildP10, this, [this] { record("sesw_buildP10", {}); });
    connect(worker, &Features::rootCertificateToConfirm, this,
            [this](QByteArray root) { record("rootCertificateToConfirm", {root}); });
    connect(worker, &Features::showDigitalIDs, this, [this] { record("showDigitalIDs", {}); });
    connect(worker, &Features::signal_initializeToken, this,
            [this] { record("signal_initializeToken", {}); });
}

bool SignalLog::isEndSignal(const QString& name)
{
    // endSignals counts only these three names.
    return name == "closeWaitDialog" || name == "done" || name == "closeThatWindow";
}

void SignalLog::record(const char* name, QVariantList arguments)
{
    emit seen(QString::fromLatin1(name), arguments);
}

void WorkerFixture::SetUp()
{
    m_tokens = std::make_unique<SoftHsmFixture>();
    ASSERT_TRUE(m_tokens->ok()) << m_tokens->error();
    m_manager = std::make_unique<QPKCSManager>();
    ASSERT_EQ(m_manager->initialize(QString::fromStdString(SoftHsmFixture::modulePath())), 0u);
    using Reset = int (*)();
    // controlSymbol finds the module only while it is loaded (RTLD_NOLOAD), so the reset must come
    // after initialize; the Java Card reset below has the same need.
    reinterpret_cast<Reset>(controlSymbol("simp11_reset"))();
    m_javaCard = std::make_unique<QJavaCardManager>();
    ASSERT_EQ(m_javaCard->initialize(QStringLiteral(KEYSTEAD_JC_LIBRARY)), 0u);
    reinterpret_cast<void (*)()>(javaCardControl("simjc_reset"))();
    m_thread = std::make_unique<FeaturesThread>(
        std::make_unique<InspectableWorker>(m_manager.get(), m_javaCard.get()));
    m_log = std::make_unique<SignalLog>(worker());
    // The spy watches the log, so it is made after the log and released before it.
    m_spy = std::make_unique<QSignalSpy>(m_log.get(), &SignalLog::seen);
}

void WorkerFixture::TearDown()
{
    // Guarded because controlSymbol returns null once the module is no longer loaded, and calling
    // through null would crash.
    if (m_manager && m_manager->isBound()) {
        reinterpret_cast<int (*)()>(controlSymbol("simp11_reset"))();
    }
    releaseModule();
    m_spy.reset();
    m_log.reset();
    m_manager.reset();
    m_javaCard.reset();
    m_tokens.reset();
}

void WorkerFixture::releaseModule()
{
    // The worker's thread ends before the module goes, as in the program.
    if (m_thread) {
        m_thread->stop();
    }
    if (m_manager && m_manager->isBound()) {
        m_manager->finalize();
    }
}

void WorkerFixture::restartModule()
{
    releaseModule();
    // The old spy and log belong to the old worker; the new spy starts again at row 0, so row
    // indices taken before the restart no longer apply.
    m_spy.reset();
    m_log.reset();
    ASSERT_EQ(m_manager->initialize(QString::fromStdString(SoftHsmFixture::modulePath())), 0u);
    m_thread = std::make_unique<FeaturesThread>(
        std::make_unique<InspectableWorker>(m_manager.get(), m_javaCard.get()));
    m_log = std::make_unique<SignalLog>(worker());
    m_spy = std::make_unique<QSignalSpy>(m_log.get(), &SignalLog::seen);
}

QList<Emission> WorkerFixture::collect(int from)
{
    // Across threads AutoConnection queues the call behind the request, so its emitError is the
    // last thing the request can be followed by.
    QMetaObject::invokeMethod(worker(), "replyError", Qt::AutoConnection, Q_ARG(QString, Sentinel));
    QList<Emission> emissions;
    int next = from;
    for (;;) {
        // Rows from `from` onward are read first, then the spy waits for more; the sentinel row
        // itself is never added.
        while (next < m_spy->count()) {
            const QList<QVariant> row = m_spy->at(next++);
            const QString name = row.at(0).toString();
            const QVariantList arguments = row.at(1).toList();
            if (name == "emitError" && arguments.value(0).toString() == Sentinel) {
                return emissions;
            }
            emissions.append({name, arguments});
        }
        // wait is true when a new seen arrives within the time-out; after 60 s the emissions
        // gathered so far are returned with a failure recorded.
        if (!m_spy->wait(RequestTimeoutMs)) {
            ADD_FAILURE() << "the worker did not finish the request";
            return emissions;
        }
    }
}

CK_SESSION_HANDLE WorkerFixture::openSession(CK_SLOT_ID slot)
{
    CK_SESSION_HANDLE session = 0;
    EXPECT_EQ(m_manager->openSession(slot, &session), 0u);
    return session;
}

CK_SESSION_HANDLE WorkerFixture::openUserSession(CK_SLOT_ID slot)
{
    const CK_SESSION_HANDLE session = openSession(slot);
    // The token stays logged in while any session of this process is open.
    const quint32 rv = m_manager->login(session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin()));
    // CKR_USER_ALREADY_LOGGED_IN is accepted too, since an earlier session may have logged the
    // token in already.
    EXPECT_TRUE(rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) << rv;
    return session;
}

QVector<CK_OBJECT_HANDLE> WorkerFixture::objects(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass)
{
    QVector<CK_OBJECT_HANDLE> found;
    CK_ATTRIBUTE templ{CKA_CLASS, &objectClass, sizeof(objectClass)};
    EXPECT_EQ(m_manager->C_FindObjectsInit(session, &templ, 1), CKR_OK);
    for (;;) {
        CK_OBJECT_HANDLE handle = 0;
        CK_ULONG count = 0;
        // Fetches one handle per call until the module reports none left or fails;
        // C_FindObjectsFinal runs in both cases so later searches on the session can start.
        if (m_manager->C_FindObjects(session, &handle, 1, &count) != CKR_OK || count == 0) {
            break;
        }
        found.append(handle);
    }
    m_manager->C_FindObjectsFinal(session);
    return found;
}

QByteArray WorkerFixture::attribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                    CK_ATTRIBUTE_TYPE type)
{
    CK_ATTRIBUTE templ{type, nullptr, 0};
    // The first call with a null pValue only asks for the length; CK_UNAVAILABLE_INFORMATION marks
    // a value that cannot be read. Any failure returns empty, which looks the same as a
    // zero-length value.
    if (m_manager->C_GetAttributeValue(session, object, &templ, 1) != CKR_OK ||
        templ.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
        return {};
    }
    QByteArray value(static_cast<int>(templ.ulValueLen), '\0');
    templ.pValue = value.data();
    if (m_manager->C_GetAttributeValue(session, object, &templ, 1) != CKR_OK) {
        return {};
    }
    return value;
}

void* WorkerFixture::controlSymbol(const char* name) const
{
    // The module is already loaded by the manager; this only finds it.
    void* handle = ::dlopen(SoftHsmFixture::modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    void* symbol = handle ? ::dlsym(handle, name) : nullptr;
    if (handle) {
        ::dlclose(handle);
    }
    return symbol;
}

void* WorkerFixture::javaCardControl(const char* name) const
{
    // The same lookup on the Java Card library, which m_javaCard loaded in SetUp.
    void* handle = ::dlopen(KEYSTEAD_JC_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    void* symbol = handle ? ::dlsym(handle, name) : nullptr;
    if (handle) {
        ::dlclose(handle);
    }
    return symbol;
}

void WorkerFixture::inject(const char* function, CK_RV rv, int count)
{
    using Inject = int (*)(const char*, CK_RV, int);
    ASSERT_EQ(reinterpret_cast<Inject>(controlSymbol("simp11_inject"))(function, rv, count), 0);
}

void WorkerFixture::injectAfter(const char* function, CK_RV rv, int count, int after)
{
    using Inject = int (*)(const char*, CK_RV, int, int);
    ASSERT_EQ(reinterpret_cast<Inject>(controlSymbol("simp11_inject_after"))(function, rv, count, after), 0);
}

void WorkerFixture::injectMade(const char* function, CK_RV rv, int count, int after)
{
    using Inject = int (*)(const char*, CK_RV, int, int);
    ASSERT_EQ(reinterpret_cast<Inject>(controlSymbol("simp11_inject_made"))(function, rv, count, after), 0);
}

void WorkerFixture::fixAttribute(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type)
{
    using Fix = int (*)(CK_OBJECT_CLASS, CK_ATTRIBUTE_TYPE);
    ASSERT_EQ(reinterpret_cast<Fix>(controlSymbol("simp11_fix_attribute"))(objectClass, type), 0);
}

void WorkerFixture::resetModuleControl()
{
    reinterpret_cast<int (*)()>(controlSymbol("simp11_reset"))();
}

std::string WorkerFixture::callLog() const
{
    using Log = size_t (*)(char*, size_t);
    auto log = reinterpret_cast<Log>(controlSymbol("simp11_call_log"));
    // The length query is followed by a copy into a buffer one byte longer; the text is then cut
    // at the terminator the module writes, so a 10-character log ends as 10 characters.
    std::string text(log(nullptr, 0) + 1, '\0');
    log(text.data(), text.size());
    text.resize(text.find('\0'));
    return text;
}

void WorkerFixture::clearCallLog()
{
    reinterpret_cast<int (*)()>(controlSymbol("simp11_clear_log"))();
}

int WorkerFixture::postSlotEvent(CK_SLOT_ID slot)
{
    // The control function's result is passed back to the test unchecked.
    return reinterpret_cast<int (*)(CK_SLOT_ID)>(controlSymbol("simp11_post_event"))(slot);
}

QString WorkerFixture::pkcs11Tool(const QStringList& arguments) const
{
    // Called without an ok flag, so a failed run shows only in the returned output.
    return Pkcs11Tool::run(arguments);
}

bool WorkerFixture::toolUsable()
{
    return Pkcs11Tool::unavailable().isEmpty();
}

QStringList names(const QList<Emission>& emissions)
{
    QStringList result;
    for (const Emission& emission : emissions) {
        result.append(emission.name);
    }
    return result;
}

int endSignals(const QList<Emission>& emissions)
{
    int count = 0;
    for (const Emission& emission : emissions) {
        // Counts by name alone, so a request that emits both closeWaitDialog and done counts 2.
        count += SignalLog::isEndSignal(emission.name) ? 1 : 0;
    }
    return count;
}

} // namespace KeysteadTest
