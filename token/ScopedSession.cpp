/*
 * Opens a session when constructed and keeps the module's answer; the destructor closes it only if
 * the opening succeeded.
 */
#include "token/ScopedSession.h"

#include "token/QPKCSManager.h"

ScopedSession::ScopedSession(QPKCSManager& manager, CK_SLOT_ID slot) : m_manager(manager)
{
    m_openResult = m_manager.openSession(slot, &m_session);
    m_open = m_openResult == CKR_OK;
}

ScopedSession::~ScopedSession()
{
    if (m_open) {
        m_manager.closeSession(m_session);
    }
}
