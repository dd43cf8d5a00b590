#include "tests/support/SilentListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace KeysteadTest {

namespace {

// Connections beyond the queue's room stay pending; a few more than it holds make sure it is full.
constexpr int Fillers = 3;

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

SilentListener::SilentListener() : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // A queue of no waiting connections beyond the first.
    if (!m_listener.valid() || ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener.get(), 0) != 0 ||
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    const std::uint16_t port = ntohs(address.sin_port);
    for (int i = 0; i < Fillers; ++i) {
        auto filler = std::make_unique<FileDescriptor>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const sockaddr_in target = loopback(port);
        if (!filler->valid() ||
            (::connect(filler->get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
             errno != EINPROGRESS)) {
            return;
        }
        m_fillers.push_back(std::move(filler));
    }
    // Once the first filler is connected it sits in the queue, which is then full.
    pollfd first{m_fillers.front()->get(), POLLOUT, 0};
    if (::poll(&first, 1, 10000) != 1 || (first.revents & POLLOUT) == 0) {
        return;
    }
    m_port = port;
}

int SilentListener::waitingAttempts() const
{
    // The system's IPv4 TCP sockets: "sl local_address rem_address st ...", addresses as hex
    // address:port, state 02 for a connect sent and not answered.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char remote[16];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", static_cast<unsigned>(m_port));
    int waiting = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string peer;
        std::string state;
        if (fields >> slot >> local >> peer >> state && peer == remote && state == "02") {
            ++waiting;
        }
    }
    return waiting;
}

} // namespace KeysteadTest
