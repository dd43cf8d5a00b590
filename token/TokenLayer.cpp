#include "token/TokenLayer.h"

#include <QMetaObject>
#include <QMetaType>
#include <algorithm>

#include "foundation/AppResult.h"
#include "foundation/Configuration.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/QKSUThread.h"
#include "token/ThreadHandover.h"

namespace {

constexpr int Category = ModeExpert;

// A fixed-width CK_INFO text field as the module filled it, blanks included.
QString fieldText(const CK_UTF8CHAR* field, int length)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(field), length);
}

QString versionText(const CK_VERSION& version)
{
    return QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
}

} // namespace

TokenLayer::TokenLayer()
{
    // These cross from the reading thread to the GUI thread.
    qRegisterMetaType<SlotEvent>("SlotEvent");
    qRegisterMetaType<TokenReading>("TokenReading");
    qRegisterMetaType<QVector<TokenReading>>("QVector<TokenReading>");
    m_readingThread.setObjectName(QStringLiteral("token reading"));
}

TokenLayer::~TokenLayer()
{
    stop();
}

TokenLayer::LoadResult TokenLayer::load(const QString& modulePath, const QString& javaCardPath)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "PKCS#11 Path = " << modulePath;
    if (modulePath.isEmpty()) {
        return {Component::Module, MissingComponent, QString()};
    }
    quint32 result = m_pkcsManager.initialize(modulePath);
    if (result != 0) {
        return {Component::Module, result, modulePath};
    }
    LOG_DEBUG << "JavaCard Path = " << javaCardPath;
    if (javaCardPath.isEmpty()) {
        return {Component::JavaCard, MissingComponent, QString()};
    }
    result = m_javaCardManager.initialize(javaCardPath);
    if (result != 0) {
        return {Component::JavaCard, result, javaCardPath};
    }
    logModuleInformation();
    return {};
}

TokenLayer::LoadResult TokenLayer::loadConfigured()
{
    return load(getConfigurationValue(QStringLiteral("System/PKC11LibPath")),
                getConfigurationValue(QStringLiteral("System/JAVACARDLibPath")));
}

void TokenLayer::logModuleInformation()
{
    // A failed query leaves the record zeroed, which is what gets logged.
    CK_INFO info = {};
    m_pkcsManager.getInfo(&info);
    LOG_INFO << "Cryptoky Version = " << versionText(info.cryptokiVersion);
    LOG_INFO << "Library Description = "
             << fieldText(info.libraryDescription, sizeof(info.libraryDescription));
    LOG_INFO << "Library Version = " << versionText(info.libraryVersion);
    LOG_INFO << "Manufacturer ID = " << fieldText(info.manufacturerID, sizeof(info.manufacturerID));
}

void TokenLayer::start()
{
    TRACE_SCOPE(Category);
    m_watcher = std::make_unique<QKSUThread>(&m_pkcsManager, QKSUThread::WaitForSlotChange);
    for (CK_SLOT_ID slot : m_watcher->knownSlots()) {
        m_knownSlots.append({slot, m_watcher->slotInfo(slot)});
    }
    m_reader = std::make_unique<TokenReader>(&m_pkcsManager, &m_javaCardManager, m_watcher.get());
    m_reader->moveToThread(&m_readingThread);
    // The watcher's runs, the reads and their results each keep their order: one thread reads.
    connect(m_watcher.get(), &QThread::finished, m_reader.get(), &TokenReader::takeWatcherRun,
            Qt::QueuedConnection);
    connect(m_reader.get(), &TokenReader::eventRead, this, &TokenLayer::deliver, Qt::QueuedConnection);
    connect(m_reader.get(), &TokenReader::tokensRead, this, &TokenLayer::tokensRead, Qt::QueuedConnection);
    m_readingThread.start();
    m_watcher->start(QThread::InheritPriority);
}

void TokenLayer::stop()
{
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    TRACE_SCOPE(Category);
    if (m_reader) {
        m_reader->stopWatching();
    }
    if (m_watcher) {
        m_watcher->requestInterruption();
    }
    // What the window and its dialogs left running (a read, a session close, a worker's step)
    // finishes first, undisturbed: a token write the user started is never cut short.
    ThreadHandover::joinAll();
    // Finalising releases a blocked slot-event wait and makes every later module call fail at once,
    // so a read still running ends soon; the module is unloaded once no thread is inside it.
    m_pkcsManager.finalize();
    m_readingThread.quit();
    m_readingThread.wait();
    if (m_watcher) {
        m_watcher->wait();
    }
    m_reader.reset();
    m_watcher.reset();
}

int TokenLayer::readTokens(const QVector<CK_SLOT_ID>& slotIds)
{
    const int request = ++m_lastRequest;
    if (m_reader) {
        TokenReader* reader = m_reader.get();
        QMetaObject::invokeMethod(
            reader, [reader, request, slotIds] { reader->readTokens(request, slotIds); },
            Qt::QueuedConnection);
    }
    return request;
}

void TokenLayer::setAtrReader(CardAtrReader::Function reader)
{
    if (m_reader) {
        m_reader->setAtrReader(std::move(reader));
    }
}

CardAtrReader::Function TokenLayer::atrReader() const
{
    return m_reader ? m_reader->atrReader() : CardAtrReader::Function();
}

void TokenLayer::expectOwnChange(CK_SLOT_ID slot)
{
    if (!m_ownChanges.contains(slot)) {
        m_ownChanges.append(slot);
    }
}

void TokenLayer::forgetOwnChange(CK_SLOT_ID slot)
{
    m_ownChanges.removeAll(slot);
}

void TokenLayer::deliver(const SlotEvent& delivered)
{
    TRACE_SCOPE(Category);
    if (m_stopped) {
        return;
    }
    SlotEvent event = delivered;
    const bool expected = m_ownChanges.removeAll(event.slot) > 0;
    // A token taken out or a reader unplugged is everyone's business, whoever changed the token.
    event.ownChange = expected && event.status == SlotTokenPresent;
    auto known = std::find_if(m_knownSlots.begin(), m_knownSlots.end(),
                              [&](const KnownSlot& entry) { return entry.slot == event.slot; });
    if (known != m_knownSlots.end()) {
        known->info = event.slotInfo;
    } else {
        m_knownSlots.append({event.slot, event.slotInfo});
    }
    // Every listener (workers, open dialogs) hears of the event before the window's rows change.
    if (!event.ownChange) {
        m_pkcsManager.notifySlotsChanged(event.slot, event.status);
    }
    emit slotEvent(event);
}
