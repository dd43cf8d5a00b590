/*
 * Finds this process's connected TCP sockets and switches on TCP_NODELAY for those opened after a
 * snapshot. The constructor records the socket inode of every connection open at that moment.
 * switchOn lists the connections again, keeps those to one of the given peers on the given port
 * that are not in the snapshot, and counts the descriptors it switched. Off Linux nothing is
 * found, so switchOn always returns 0.
 */
#include "enrolment/LowDelayConnections.h"

#include <algorithm>

#ifdef __linux__
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

QList<LowDelayConnections::Connection> LowDelayConnections::open()
{
    QList<Connection> connections;
    // Each entry of this directory names one open descriptor of the process.
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return connections;
    }
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not whole numbers, such as . and .., and the descriptor that the
        // directory listing itself holds open.
        if (end == entry->d_name || *end != '\0' || number == own) {
            continue;
        }
        const int descriptor = static_cast<int>(number);
        struct stat info
        {
        };
        int protocol = 0;
        socklen_t protocolLength = sizeof protocol;
        // Keeps only sockets whose protocol is TCP.
        if (fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode) ||
            getsockopt(descriptor, SOL_SOCKET, SO_PROTOCOL, &protocol, &protocolLength) != 0 ||
            protocol != IPPROTO_TCP) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // A failing getpeername drops sockets with no peer, such as listening ones.
        if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            continue;
        }
        Connection connection;
        connection.descriptor = descriptor;
        // The inode identifies the socket itself, so a descriptor number that is reused later can
        // be told apart.
        connection.socket = static_cast<quint64>(info.st_ino);
        connection.peer = QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
        // The port is converted from network byte order; other address families leave peerPort
        // unset here.
        if (peer.ss_family == AF_INET) {
            connection.peerPort = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
        } else if (peer.ss_family == AF_INET6) {
            connection.peerPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
        }
        connections.append(connection);
    }
    closedir(folder);
    return connections;
}

namespace {

// The descriptor is looked at again first: the network's thread may have closed the connection
// since it was read, and its number gone to another socket.
bool switchOnDescriptor(int descriptor, quint64 socket)
{
    struct stat info
    {
    };
    const int on = 1;
    return fstat(descriptor, &info) == 0 && static_cast<quint64>(info.st_ino) == socket &&
           setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

} // namespace

#else

QList<LowDelayConnections::Connection> LowDelayConnections::open()
{
    return {};
}

namespace {

bool switchOnDescriptor(int, quint64)
{
    return false;
}

} // namespace

#endif

LowDelayConnections::LowDelayConnections()
{
    // Only inodes are kept, and the connections recorded here are never switched.
    for (const Connection& connection : open()) {
        m_before.insert(connection.socket);
    }
}

int LowDelayConnections::switchOn(const QList<QHostAddress>& peers, quint16 peerPort) const
{
    int switched = 0;
    for (const Connection& connection : open()) {
        // A socket of IPv6 that reaches an IPv4 address names its peer in the mapped form.
        const bool toPeer = std::any_of(peers.begin(), peers.end(), [&connection](const QHostAddress& peer) {
            return peer.isEqual(connection.peer, QHostAddress::ConvertV4MappedToIPv4);
        });
        // A connection qualifies only with the exact port, a listed peer, and no entry in the
        // constructor's snapshot.
        if (connection.peerPort != peerPort || !toPeer || m_before.contains(connection.socket)) {
            continue;
        }
        // A connection is counted only if both the re-check and setsockopt succeed.
        if (switchOnDescriptor(connection.descriptor, connection.socket)) {
            ++switched;
        }
    }
    return switched;
}
