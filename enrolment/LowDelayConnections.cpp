#include "enrolment/LowDelayConnections.h"

#ifdef __linux__
#include <arpa/inet.h>
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// Calls `use` with each open descriptor of the process that is a TCP connection to the port.
template <typename Use>
void forEachConnectionTo(quint16 peerPort, Use use)
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return;
    }
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == own) {
            continue;
        }
        const int descriptor = static_cast<int>(number);
        struct stat info
        {
        };
        int protocol = 0;
        socklen_t protocolLength = sizeof protocol;
        if (fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode) ||
            getsockopt(descriptor, SOL_SOCKET, SO_PROTOCOL, &protocol, &protocolLength) != 0 ||
            protocol != IPPROTO_TCP) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            continue;
        }
        quint16 port = 0;
        if (peer.ss_family == AF_INET) {
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
        } else if (peer.ss_family == AF_INET6) {
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
        }
        if (port == peerPort) {
            use(descriptor);
        }
    }
    closedir(folder);
}

} // namespace

int LowDelayConnections::switchOn(quint16 peerPort)
{
    int switched = 0;
    forEachConnectionTo(peerPort, [&switched](int descriptor) {
        const int on = 1;
        if (setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) {
            ++switched;
        }
    });
    return switched;
}

QList<bool> LowDelayConnections::switchedOn(quint16 peerPort)
{
    QList<bool> states;
    forEachConnectionTo(peerPort, [&states](int descriptor) {
        int on = 0;
        socklen_t length = sizeof on;
        states.append(getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0);
    });
    return states;
}

#else

int LowDelayConnections::switchOn(quint16)
{
    return 0;
}

QList<bool> LowDelayConnections::switchedOn(quint16)
{
    return {};
}

#endif
