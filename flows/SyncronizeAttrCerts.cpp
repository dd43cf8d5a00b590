/*
 * Once the token is chosen, logs the user in, then shows the wait dialog and hands the copied
 * certificates to the worker to store.
 */
#include "flows/SyncronizeAttrCerts.h"

#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"

SyncronizeAttrCerts::SyncronizeAttrCerts(QPKCSManager* manager, Features* worker, QWaitDialog* /*waitDialog*/,
                                         CertificateChain certificates, QObject* parent)
    : TokenFlow(manager, worker, parent), m_certificates(std::move(certificates))
{
}

SyncronizeAttrCerts::~SyncronizeAttrCerts()
{
    LOG_TRACE << "~SyncronizeAttrCerts().";
}

void SyncronizeAttrCerts::tokenChosen()
{
    // The argument is not used: the log-in opens a session of its own on the chosen slot.
    doTokenLogin(0);
}

void SyncronizeAttrCerts::loggedIn()
{
    showWait(3);
    QMetaObject::invokeMethod(m_worker, "storeACertificates", Qt::QueuedConnection,
                              Q_ARG(CertificateChain, m_certificates));
}
