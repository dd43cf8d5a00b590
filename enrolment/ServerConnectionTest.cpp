#include "enrolment/ServerConnectionTest.h"

#include "foundation/Configuration.h"
#include "foundation/LogMessage.h"

namespace {

const QString PrefixGroup = QStringLiteral("PREFIXES_CV/");

// The first configured value of a key of the group that ends in the suffix, in key order.
QString firstServer(const QString& suffix)
{
    for (const QString& key : getConfigurationKeys(PrefixGroup)) {
        const QString value = getConfigurationValue(key);
        if (key.endsWith(suffix) && !value.isEmpty()) {
            return value;
        }
    }
    return {};
}

} // namespace

ServerConnectionTest::ServerConnectionTest(const QString& url, const QNetworkProxy& proxy, QObject* parent)
    : SoapClientBase(QByteArray(), 0, url, parent)
{
    setProxyOverride(proxy);
}

ServerConnectionTest::~ServerConnectionTest() = default;

QString ServerConnectionTest::configuredServerUrl()
{
    const QString twoPartServer = getConfigurationValue(PrefixGroup + QStringLiteral("10_CERT"));
    if (!twoPartServer.isEmpty()) {
        return twoPartServer;
    }
    const QString server = firstServer(QStringLiteral("_CERT"));
    return server.isEmpty() ? firstServer(QStringLiteral("_ACERT")) : server;
}

void ServerConnectionTest::handleServerReply()
{
    LOG_DEBUG << "Connected!";
    emit reached();
}

QString ServerConnectionTest::networkErrorText(QNetworkReply::NetworkError code, const QString& errorText) const
{
    // A cancelled request ran into the time-out, which Qt calls a cancel.
    if (code == QNetworkReply::OperationCanceledError || errorText.isEmpty()) {
        return SoapClientBase::networkErrorText(code, errorText);
    }
    return errorText;
}
