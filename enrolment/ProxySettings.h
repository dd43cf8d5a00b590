#pragma once

#include <QNetworkProxy>
#include <QString>

// The proxy of both SOAP clients, kept in the user settings file and read afresh at each use:
// "Preferences/HostName", "Preferences/Port", "Preferences/ProtocolType" (1 no proxy, 2 SOCKS 5,
// 3 HTTP, 4 HTTP caching, 5 FTP caching), "Preferences/Username" and "Preferences/Password".

// The password is stored protected for the current user behind this marker; a value without it
// is a password stored in plain, used as it stands and protected at the next save.
inline const QString ProtectedPasswordMarker = QStringLiteral("KSUPROT1:");

// The five stored values as text, the password in plain.
struct ProxyValues
{
    QString hostName;
    QString port;
    QString protocolType;
    QString username;
    QString password;
};

// The stored values ("" for what is missing), the password through readProxyPassword().
ProxyValues readProxyValues();

// Stores all five, the password protected, in one write of the file: the next enrolment never sends
// one proxy's password to another proxy, even after a run killed while it saved. False, with every
// value as it was, when the password cannot be protected or the file cannot be written; `diskFull`
// as setUserSettings tells it.
bool writeProxyValues(const ProxyValues& values, bool* diskFull = nullptr);

// True when "Preferences/ProtocolType" is neither empty nor "1".
bool isProxyConfigured();

// The proxy the stored values describe. An unknown type leaves the application's default (no
// proxy); a port that is not a number from 0 to 65535 reads as 0; user and password are set only
// when both are non-empty. The password is never logged.
QNetworkProxy proxyFromUserSettings();

// The proxy that these values describe, by the rules above; for values not stored yet.
QNetworkProxy proxyFromValues(const ProxyValues& values);

// The stored password in plain. A protected value that cannot be opened (another user's, a damaged
// one) reads as empty, with a warning in the log.
QString readProxyPassword();
