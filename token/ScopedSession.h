#pragma once

#include <QtGlobal>

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// A session of its own on a slot, closed when it goes out of scope, on every path.
class ScopedSession
{
public:
    ScopedSession(QPKCSManager& manager, CK_SLOT_ID slot);
    ~ScopedSession();
    ScopedSession(const ScopedSession&) = delete;
    ScopedSession& operator=(const ScopedSession&) = delete;

    bool isOpen() const { return m_open; }
    CK_SESSION_HANDLE handle() const { return m_session; }
    // The module's answer to the opening: why a session that is not open is not.
    quint32 openResult() const { return m_openResult; }

private:
    QPKCSManager& m_manager;
    CK_SESSION_HANDLE m_session = CK_INVALID_HANDLE;
    bool m_open = false;
    quint32 m_openResult = CKR_OK;
};
