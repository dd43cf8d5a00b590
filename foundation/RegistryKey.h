#pragma once

#include "foundation/Regwrapper.h"

#include <QByteArray>
#include <QString>
#include <string>

// A registry key opened for reading through the registry wrapper and closed when the object goes,
// with the value reads the program makes. Value names are ASCII; texts are UTF-16LE as the
// registry stores them.
class RegistryKey
{
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // The registry's status; nothing is held after a failure.
    Regwrapper::LONG open(Regwrapper::HKEY parent, const Regwrapper::TCHAR* subKey);
    Regwrapper::HKEY get() const { return m_key; }

    // A value name as the registry takes it: each ASCII character becomes one UTF-16 unit.
    static std::u16string widen(const char* ascii);
    // The value's bytes read into a buffer of `capacity` bytes; on success `bytes` holds those
    // the registry returned.
    static Regwrapper::LONG readValue(Regwrapper::HKEY key, const char* name, Regwrapper::DWORD capacity,
                                      QByteArray& bytes);
    // UTF-16LE text up to its first zero unit, never past the bytes given.
    static QString text(const QByteArray& bytes);

private:
    Regwrapper::HKEY m_key = nullptr;
};
