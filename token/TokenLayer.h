#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <memory>

#include <p11-kit/pkcs11.h>

#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"
#include "token/SlotEvent.h"
#include "token/TokenReader.h"
#include "token/TokenReading.h"

class QKSUThread;

// The token layer's one owner: the token module and Java Card library bindings, the slot-event
// watcher, the token-certificate cache (kept by the module binding) and the thread that reads
// tokens. Each slot event is handled once, off the GUI thread: its status is worked out, an
// inserted or changed token is read once, and the result reaches the GUI thread as one SlotEvent,
// right after QPKCSManager::slotsChanged has reached every listener. The start-up code loads it
// before the window exists and destroys it after the window; it lives on the GUI thread.
class TokenLayer : public QObject
{
    Q_OBJECT

public:
    enum class Component
    {
        None,
        Module,
        JavaCard,
    };
    // What load() could not load: the component, its result code and its path (empty when none was
    // configured).
    struct LoadResult
    {
        Component failed = Component::None;
        quint32 code = 0;
        QString path;
    };
    // A reader as the last slot event handled on the GUI thread left it.
    struct KnownSlot
    {
        CK_SLOT_ID slot = 0;
        CK_SLOT_INFO info = {};
    };

    TokenLayer();
    // stop() first.
    ~TokenLayer() override;

    TokenLayer(const TokenLayer&) = delete;
    TokenLayer& operator=(const TokenLayer&) = delete;

    // Loads and initialises the token module, then the Java Card library, and logs the module's
    // information. Stops at the first component that fails; a module left loaded is finalised by
    // stop().
    LoadResult load(const QString& modulePath, const QString& javaCardPath);
    // load() with the paths the configuration names ("System/PKC11LibPath", "System/JAVACARDLibPath").
    LoadResult loadConfigured();
    // After a successful load: takes the snapshot of every reader (so knownSlots() answers at once)
    // and starts watching for slot events and reading tokens.
    void start();
    // Finalises the module (which releases the watcher's wait) and joins both threads. Safe twice.
    void stop();

    QPKCSManager* pkcsManager() { return &m_pkcsManager; }
    QJavaCardManager* javaCardManager() { return &m_javaCardManager; }

    // The readers in the module's order, then those that came since; GUI thread.
    QVector<KnownSlot> knownSlots() const { return m_knownSlots; }
    // Reads the tokens of these slots on the token layer's thread; tokensRead follows with one
    // reading per slot, in this order, under the returned request number.
    int readTokens(const QVector<CK_SLOT_ID>& slotIds);
    // After start(): how a card's ATR is read (the PC/SC layer unless replaced: a platform without
    // PC/SC, tests).
    void setAtrReader(CardAtrReader::Function reader);
    // The ATR reader set, for the dialogs that read a card's ATR themselves; empty for PC/SC.
    CardAtrReader::Function atrReader() const;

    // From now until forgetOwnChange(), the next event of the slot, when it finds the token still in
    // the reader, is the program's own doing (a recycle blanks the token in its reader): it reaches
    // the window marked as such, and not the listeners of QPKCSManager::slotsChanged, which would
    // take it for a change by someone else and end what the program goes on with on that token.
    // GUI thread.
    void expectOwnChange(CK_SLOT_ID slot);
    void forgetOwnChange(CK_SLOT_ID slot);

signals:
    void slotEvent(const SlotEvent& event);
    void tokensRead(int request, const QVector<TokenReading>& readings);

private:
    void deliver(const SlotEvent& delivered);
    void logModuleInformation();

    QPKCSManager m_pkcsManager;
    QJavaCardManager m_javaCardManager;
    std::unique_ptr<QKSUThread> m_watcher;
    QThread m_readingThread;
    std::unique_ptr<TokenReader> m_reader;
    QVector<KnownSlot> m_knownSlots;
    QVector<CK_SLOT_ID> m_ownChanges;
    int m_lastRequest = 0;
    bool m_stopped = false;
};
