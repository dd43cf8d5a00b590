#pragma once

#include <QList>
#include <QtGlobal>

namespace KeysteadTest {

// For each TCP connection of this process to that port (on any host), whether Nagle's algorithm is
// off on it.
QList<bool> lowDelayStates(quint16 peerPort);
// Whether Nagle's algorithm is off on the connection of this descriptor.
bool lowDelayOn(qintptr descriptor);

} // namespace KeysteadTest
