#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <mutex>

#include <p11-kit/pkcs11.h>

#include "token/CardAtrReader.h"
#include "token/SlotEvent.h"
#include "token/TokenReading.h"

class QJavaCardManager;
class QKSUThread;
class QPKCSManager;
class TokenInformation;

// The token layer's reading thread. It takes each run of the slot-event watcher, starts the watcher
// again at once and handles the event: an inserted or changed token is read once (token
// information, certificate cache, PIN and PUK facts, recycle counter, card check), a removed one
// leaves the cache. It also reads the tokens the window asks for. Everything here runs on that
// thread; the results leave as signals.
class TokenReader : public QObject
{
    Q_OBJECT

public:
    TokenReader(QPKCSManager* manager, QJavaCardManager* javaCardManager, QKSUThread* watcher);

    // Any thread. The PC/SC layer until replaced; atrReader() is empty for it.
    void setAtrReader(CardAtrReader::Function reader);
    CardAtrReader::Function atrReader() const;
    // Any thread: from now on the watcher is not started again.
    void stopWatching() { m_stopping = true; }

    // One reading of the slot's token on the calling thread; `known` is the slot information when
    // the caller has just read it.
    TokenReading read(CK_SLOT_ID slot, const CK_SLOT_INFO* known);

public slots:
    // After a run of the watcher has ended.
    void takeWatcherRun();
    // One reading per slot, in order, then tokensRead.
    void readTokens(int request, const QVector<CK_SLOT_ID>& slotIds);

signals:
    void eventRead(const SlotEvent& event);
    void tokensRead(int request, const QVector<TokenReading>& readings);

private:
    SlotEvent handleEvent(CK_SLOT_ID slot, int status, const CK_SLOT_INFO& slotInfo);
    // Reads the card's ATR and looks for a registered card that matches it.
    void checkCard(TokenReading& reading);
    void readRecycleCounter(TokenReading& reading, const TokenInformation& information);

    QPKCSManager* m_manager;
    QJavaCardManager* m_javaCardManager;
    QKSUThread* m_watcher;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_atrMutex;
    CardAtrReader::Function m_readAtr;
};
