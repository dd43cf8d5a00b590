/*
 * Records, as text in arrival order, each signal a NetworkManager or ACNetworkManager client
 * emits, so tests compare the whole sequence at once. Each connection uses m_context as its
 * context object, so Qt drops the connections when this object is destroyed even if the client
 * lives on.
 */
#pragma once

#include "enrolment/ACNetworkManager.h"
#include "enrolment/NetworkManager.h"
#include "tests/support/QtPrinters.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Every signal a SOAP client emits, in order, one text each: "replyError: <message>",
// "tokenInfoReceived: false: <message>", "personalDataReceived" and so on.
class ClientSignals
{
public:
    explicit ClientSignals(NetworkManager* client)
    {
        record(client, &NetworkManager::certificateReceived, "certificateReceived");
        record(client, &NetworkManager::personalDataReceived, "personalDataReceived");
        record(client, &NetworkManager::definePassAndEmailReceived, "definePassAndEmailReceived");
        record(client, &NetworkManager::closeWindow, "closeWindow");
        recordText(client, &NetworkManager::dataToSign, "dataToSign");
        recordText(client, &NetworkManager::replyError, "replyError");
        recordResult(client, &NetworkManager::tokenInfoReceived, "tokenInfoReceived");
        recordResult(client, &NetworkManager::replyModulusKey, "replyModulusKey");
        recordResult(client, &NetworkManager::replyValidateTerm, "replyValidateTerm");
    }

    explicit ClientSignals(ACNetworkManager* client)
    {
        record(client, &ACNetworkManager::success, "success");
        record(client, &ACNetworkManager::closeWindow, "closeWindow");
        recordText(client, &ACNetworkManager::replyError, "replyError");
    }

    // Declared before m_context, so it is destroyed after it and no connected lambda can append to
    // a list already gone.
    QStringList events;

private:
    // The connections end with this object.
    QObject m_context;

    template <typename Client, typename Signal>
    void record(Client* client, Signal signal, const char* name)
    {
        // name must outlive the connection; every caller passes a string literal.
        QObject::connect(client, signal, &m_context, [this, name] { events.append(QLatin1String(name)); });
    }
    template <typename Client, typename Signal>
    void recordText(Client* client, Signal signal, const char* name)
    {
        QObject::connect(client, signal, &m_context,
                         [this, name](const QString& text) { events.append(QLatin1String(name) + ": " + text); });
    }
    template <typename Client, typename Signal>
    void recordResult(Client* client, Signal signal, const char* name)
    {
        QObject::connect(client, signal, &m_context, [this, name](bool ok, const QString& text) {
            // E.g. tokenInfoReceived(false, "x") is recorded as "tokenInfoReceived: false: x".
            events.append(QLatin1String(name) + (ok ? ": true: " : ": false: ") + text);
        });
    }
};
