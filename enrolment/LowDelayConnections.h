#pragma once

#include <QList>
#include <QtGlobal>

// Nagle's algorithm switched off on this process's TCP connections to one port.
//
// Qt's HTTP client writes a request's head as soon as the connection is ready and its body only once
// the body has come over from the client's thread: two writes. With Nagle's algorithm on, which Qt
// never turns off on its HTTP connections and offers no way to, the second waits until the first
// has been acknowledged, and a server that delays its acknowledgements sends that up to 40 ms later
// (Linux; 200 ms on Windows). Qt gives no access to a request's socket, so the process's open
// descriptors are walked instead: each TCP connection whose peer has the given port gets
// TCP_NODELAY. Another connection of the process to the same port only sends its small writes
// sooner. Where the walk is not available (a system without /proc/self/fd), nothing changes.
class LowDelayConnections
{
public:
    // Returns how many connections were switched.
    static int switchOn(quint16 peerPort);
    // For each TCP connection to that port, whether Nagle's algorithm is off on it.
    static QList<bool> switchedOn(quint16 peerPort);
};
