/*
 * Owns one transaction handle from construction, committed on request and closed on destruction
 * when one was begun.
 */
#include "foundation/RegistryTransaction.h"

RegistryTransaction::RegistryTransaction()
{
    Regwrapper::createTransaction(&m_transaction);
}

RegistryTransaction::~RegistryTransaction()
{
    if (m_transaction != nullptr) {
        Regwrapper::closeTransaction(m_transaction);
    }
}

Regwrapper::LONG RegistryTransaction::commit()
{
    return Regwrapper::commitTransaction(m_transaction);
}
