#pragma once

#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QtGlobal>

// Nagle's algorithm switched off on the TCP connections that one request makes.
//
// Qt's HTTP client writes a request's head as soon as the connection is ready and its body only once
// the body has come over from the client's thread: two writes. With Nagle's algorithm on, which Qt
// never turns off on its HTTP connections and offers no way to, the second waits until the first
// has been acknowledged, and a server that delays its acknowledgements sends that up to 40 ms later
// (Linux; 200 ms on Windows). Qt gives no access to a request's socket, so the process's open
// descriptors are read instead, and the request's connections are told from the process's others by
// what the kernel says of them: the socket did not exist when the request was posted (made before
// it, noted by the constructor), and its peer is the address and port the request goes to (the
// server's, or the proxy's). Where the descriptors cannot be read (a system without /proc/self/fd),
// nothing changes.
class LowDelayConnections
{
public:
    // A TCP connection of the process.
    struct Connection
    {
        int descriptor = -1;
        // The socket's own number, which no other open socket has; a descriptor's number is reused.
        quint64 socket = 0;
        QHostAddress peer;
        quint16 peerPort = 0;
    };
    // The process's open TCP connections, now.
    static QList<Connection> open();

    // Notes the process's connections now: none of them is ever switched by this object.
    LowDelayConnections();

    // Switches Nagle's algorithm off on each connection made since the constructor to `peerPort` on
    // one of `peers`. Returns how many were switched.
    int switchOn(const QList<QHostAddress>& peers, quint16 peerPort) const;

private:
    QSet<quint64> m_before;
};
