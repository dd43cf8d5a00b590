#pragma once

// A TCP port of 127.0.0.1 held bound and not listening while the object lives: a connection to it is
// refused, and no other process of the running suite is given it or can start a server on it. The
// tests that stop their OCSP responder and expect the connection to fail hold its port this way:
// another test's responder, which may sign for the same issuer, would otherwise answer there.
class RefusedLoopbackPort
{
public:
    // Any free port; or `port`, the port of a server this test has just stopped, whose connections
    // may still be waiting out their close. port() is 0 when the port cannot be held: another
    // process has it.
    explicit RefusedLoopbackPort(int port = 0);
    ~RefusedLoopbackPort();
    RefusedLoopbackPort(const RefusedLoopbackPort&) = delete;
    RefusedLoopbackPort& operator=(const RefusedLoopbackPort&) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};
