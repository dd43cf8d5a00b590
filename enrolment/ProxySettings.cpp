#include "enrolment/ProxySettings.h"

#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "foundation/UserSettings.h"
#include "platform/dataprotection/DataProtection.h"

namespace {

const QString HostNameKey = QStringLiteral("Preferences/HostName");
const QString PortKey = QStringLiteral("Preferences/Port");
const QString ProtocolTypeKey = QStringLiteral("Preferences/ProtocolType");
const QString UsernameKey = QStringLiteral("Preferences/Username");
const QString PasswordKey = QStringLiteral("Preferences/Password");

// Overwrites the bytes of a buffer that held a password before it is released.
void wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

bool isProxyConfigured()
{
    const QString type = getUserSetting(ProtocolTypeKey);
    return !type.isEmpty() && type != QLatin1String("1");
}

ProxyValues readProxyValues()
{
    ProxyValues values;
    values.hostName = getUserSetting(HostNameKey);
    values.port = getUserSetting(PortKey);
    values.protocolType = getUserSetting(ProtocolTypeKey);
    values.username = getUserSetting(UsernameKey);
    values.password = readProxyPassword();
    return values;
}

bool writeProxyValues(const ProxyValues& values)
{
    if (!writeProxyPassword(values.password)) {
        return false;
    }
    // Each is attempted, so that one key that fails does not keep the others at older values.
    bool written = setUserSetting(HostNameKey, values.hostName);
    written = setUserSetting(PortKey, values.port) && written;
    written = setUserSetting(ProtocolTypeKey, values.protocolType) && written;
    written = setUserSetting(UsernameKey, values.username) && written;
    return written;
}

QNetworkProxy proxyFromUserSettings()
{
    TRACE_SCOPE(ModeExpert);
    LOG_INFO << "The proxy data is being used to connection.";
    const ProxyValues values = readProxyValues();
    LOG_INFO << values.hostName << ":" << values.port << "." << values.username;
    return proxyFromValues(values);
}

QNetworkProxy proxyFromValues(const ProxyValues& values)
{
    bool isNumber = false;
    const quint16 port = values.port.toUShort(&isNumber, 10);
    QNetworkProxy proxy;
    proxy.setHostName(values.hostName);
    proxy.setPort(isNumber ? port : 0);

    const struct
    {
        const char* stored;
        QNetworkProxy::ProxyType type;
        const char* name;
    } types[] = {
        {"1", QNetworkProxy::NoProxy, "NoProxy"},
        {"2", QNetworkProxy::Socks5Proxy, "Socks5Proxy"},
        {"3", QNetworkProxy::HttpProxy, "HttpProxy"},
        {"4", QNetworkProxy::HttpCachingProxy, "HttpCachingProxy"},
        {"5", QNetworkProxy::FtpCachingProxy, "FtpCachingProxy"},
    };
    for (const auto& entry : types) {
        if (values.protocolType == QLatin1String(entry.stored)) {
            LOG_DEBUG << entry.name;
            proxy.setType(entry.type);
        }
    }
    if (!values.username.isEmpty() && !values.password.isEmpty()) {
        proxy.setUser(values.username);
        proxy.setPassword(values.password);
    }
    return proxy;
}

QString readProxyPassword()
{
    const QString stored = getUserSetting(PasswordKey);
    if (!stored.startsWith(ProtectedPasswordMarker)) {
        return stored;
    }
    const auto blob = QByteArray::fromBase64Encoding(stored.mid(ProtectedPasswordMarker.size()).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    QByteArray plain;
    if (!blob || !Platform::unprotectForCurrentUser(blob.decoded, &plain)) {
        LOG_WARN << "The stored proxy password cannot be opened for this user; it reads as empty.";
        return {};
    }
    const QString password = QString::fromUtf8(plain);
    wipe(plain);
    return password;
}

bool writeProxyPassword(const QString& password)
{
    if (password.isEmpty()) {
        return setUserSetting(PasswordKey, QString());
    }
    QByteArray plain = password.toUtf8();
    const QByteArray blob = Platform::protectForCurrentUser(plain);
    wipe(plain);
    // Without a key the password is not stored at all rather than stored in clear.
    if (blob.isEmpty()) {
        LOG_ERROR << "The proxy password could not be protected; it was not stored.";
        return false;
    }
    return setUserSetting(PasswordKey, ProtectedPasswordMarker + QString::fromLatin1(blob.toBase64()));
}
