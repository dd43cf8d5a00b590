#include "tests/support/RefusedLoopbackPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

RefusedLoopbackPort::RefusedLoopbackPort(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    if (m_fd < 0) {
        return;
    }
    // A port just left may still hold connections in their closing wait; a listening server of
    // another process still refuses this bind.
    const int reuse = 1;
    if (port != 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        m_port = ntohs(address.sin_port);
    }
}

RefusedLoopbackPort::~RefusedLoopbackPort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}
