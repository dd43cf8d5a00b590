#pragma once

#include "common/FileDescriptor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KeysteadTest {

// A port on 127.0.0.1 where nothing ever answers a connection attempt: a listening socket whose
// queue of connections not yet accepted is full, so the system drops every further attempt and
// the caller's connect neither succeeds nor fails until its own time-out.
class SilentListener
{
public:
    SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool ok() const { return m_port != 0; }
    std::uint16_t port() const { return m_port; }
    // The connection attempts to the port that still wait for an answer, the queue's fillers among
    // them, as the system lists them: a caller's connect shows here once it has been made.
    int waitingAttempts() const;

private:
    FileDescriptor m_listener;
    // Connections that fill the queue; held, never accepted.
    std::vector<std::unique_ptr<FileDescriptor>> m_fillers;
    std::uint16_t m_port = 0;
};

} // namespace KeysteadTest
