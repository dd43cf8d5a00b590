#pragma once

#include "foundation/Regwrapper.h"

// A registry transaction, begun when the object is made: the changes made through keys created
// with it (RegistryKey::create) reach the registry together at commit(), in one write of the hive
// file, or not at all. One that goes without commit(), or a process that dies before it, leaves the
// registry as it was.
class RegistryTransaction
{
public:
    // A transaction that could not begin makes every key created with it fail.
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    Regwrapper::HANDLE get() const { return m_transaction; }

    // The registry's status; nothing is written after a failure, and the transaction has ended.
    Regwrapper::LONG commit();

private:
    Regwrapper::HANDLE m_transaction = nullptr;
};
