/*
 * Reads TCP_NODELAY on this process's connections, picking out by peer port the ones
 * LowDelayConnections::open() lists.
 */
#include "tests/support/LowDelayStates.h"

#include "enrolment/LowDelayConnections.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace KeysteadTest {

QList<bool> lowDelayStates(quint16 peerPort)
{
    QList<bool> states;
    for (const LowDelayConnections::Connection& connection : LowDelayConnections::open()) {
        if (connection.peerPort == peerPort) {
            // One entry per matching connection, in the order open() lists them; the list is empty
            // when none matches.
            states.append(lowDelayOn(connection.descriptor));
        }
    }
    return states;
}

bool lowDelayOn(qintptr descriptor)
{
    int on = 0;
    socklen_t length = sizeof on;
    // A failed getsockopt counts as false, the same as an option value of zero.
    return getsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
}

} // namespace KeysteadTest
