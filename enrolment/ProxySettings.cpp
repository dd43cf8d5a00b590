/*
 * Keeps the proxy's five values in the user settings and turns them into a QNetworkProxy.
 * readProxyValues and writeProxyValues move all five values together, and only the password is
 * transformed on the way. On writing, storablePassword protects it for the current user and stores
 * it as ProtectedPasswordMarker followed by Base64. On reading, readProxyPassword reverses this.
 * proxyFromUserSettings reads afresh on each call and hands the values to proxyFromValues, which
 * callers can also use for values not yet saved.
 */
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
    // Filling before clearing means the released buffer no longer holds the password's bytes.
    bytes.fill('\0');
    bytes.clear();
}

// The password as it is stored: protected for the current user, "" for an empty one. False when
// it cannot be protected: without a key the password is not stored at all rather than in clear.
bool storablePassword(const QString& password, QString& stored)
{
    stored.clear();
    if (password.isEmpty()) {
        return true;
    }
    QByteArray plain = password.toUtf8();
    const QByteArray blob = Platform::protectForCurrentUser(plain);
    wipe(plain);
    // An empty result counts as a failed protection, because an empty password never gets this
    // far.
    if (blob.isEmpty()) {
        LOG_ERROR << "The proxy password could not be protected; it was not stored.";
        return false;
    }
    // The Base64 text is pure ASCII, so fromLatin1 keeps it byte for byte, and readProxyPassword
    // reverses it with toLatin1.
    stored = ProtectedPasswordMarker + QString::fromLatin1(blob.toBase64());
    return true;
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

bool writeProxyValues(const ProxyValues& values, bool* diskFull)
{
    // The flag is reset first, so a caller never sees a stale true when the password step returns
    // false before any write.
    if (diskFull != nullptr) {
        *diskFull = false;
    }
    QString password;
    // Protecting comes before the write, so a failure leaves all five stored keys untouched.
    if (!storablePassword(values.password, password)) {
        return false;
    }
    return setUserSettings({
        {HostNameKey, values.hostName},
        {PortKey, values.port},
        {ProtocolTypeKey, values.protocolType},
        {UsernameKey, values.username},
        {PasswordKey, password},
    }, diskFull);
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
    // A value outside 0 to 65535 or with non-digits fails the conversion: "8080" gives 8080, while
    // "65536" and "abc" both give 0.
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
    // The stored codes differ, so at most one entry matches. With no match, the type stays the one
    // a default-constructed QNetworkProxy has.
    for (const auto& entry : types) {
        if (values.protocolType == QLatin1String(entry.stored)) {
            LOG_DEBUG << entry.name;
            proxy.setType(entry.type);
        }
    }
    // A user name with an empty password sets neither value, so the proxy is tried without
    // credentials.
    if (!values.username.isEmpty() && !values.password.isEmpty()) {
        proxy.setUser(values.username);
        proxy.setPassword(values.password);
    }
    return proxy;
}

QString readProxyPassword()
{
    const QString stored = getUserSetting(PasswordKey);
    // This also covers an empty or missing value, which comes back as "".
    if (!stored.startsWith(ProtectedPasswordMarker)) {
        return stored;
    }
    // AbortOnBase64DecodingErrors makes damaged Base64 fail the check below instead of decoding
    // into partial bytes.
    const auto blob = QByteArray::fromBase64Encoding(stored.mid(ProtectedPasswordMarker.size()).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    QByteArray plain;
    if (!blob || !Platform::unprotectForCurrentUser(blob.decoded, &plain)) {
        LOG_WARN << "The stored proxy password cannot be opened for this user; it reads as empty.";
        return {};
    }
    const QString password = QString::fromUtf8(plain);
    // The QString holds its own UTF-16 copy, so the UTF-8 buffer can be overwritten.
    wipe(plain);
    return password;
}
