#pragma once

#include "foundation/Regwrapper.h"

class RegistryTransaction;

#include <QByteArray>
#include <QString>

// A registry key opened through the registry wrapper and closed when the object goes, with the value
// reads and writes the program makes. Texts are UTF-16LE as the registry stores them.
class RegistryKey
{
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens for reading. The registry's status; nothing is held after a failure.
    Regwrapper::LONG open(Regwrapper::HKEY parent, const Regwrapper::TCHAR* subKey);
    Regwrapper::LONG open(Regwrapper::HKEY parent, const QString& path, Regwrapper::REGSAM access);
    // Creates the key (and missing parents) or opens it; `disposition` tells which, when given.
    Regwrapper::LONG create(Regwrapper::HKEY parent, const QString& path, Regwrapper::REGSAM access,
                            Regwrapper::DWORD* disposition = nullptr);
    // The same within a transaction: the key's changes wait for the transaction's commit.
    Regwrapper::LONG create(Regwrapper::HKEY parent, const QString& path, Regwrapper::REGSAM access,
                            const RegistryTransaction& transaction, Regwrapper::DWORD* disposition = nullptr);
    void close();
    Regwrapper::HKEY get() const { return m_key; }

    // The name of the subkey at `index`; ERROR_NO_MORE_ITEMS past the last one.
    Regwrapper::LONG subkeyName(Regwrapper::DWORD index, QString* name) const;
    // The value offered a buffer of `limit` bytes: a longer value gives ERROR_MORE_DATA and counts as
    // unreadable. `type` may be null.
    Regwrapper::LONG read(const QString& name, Regwrapper::DWORD limit, QByteArray* data,
                          Regwrapper::DWORD* type = nullptr) const;
    // The whole value, whatever its size: its size is asked first, then exactly that many bytes read.
    Regwrapper::LONG readWhole(const QString& name, QByteArray* data,
                               Regwrapper::DWORD* type = nullptr) const;
    Regwrapper::LONG write(const QString& name, Regwrapper::DWORD type, const QByteArray& data) const;

    // UTF-16LE text up to its first zero unit, never past the bytes given.
    static QString text(const QByteArray& bytes);
    // A text as REG_SZ data: UTF-16LE with the terminating zero counted.
    static QByteArray textData(const QString& text);

private:
    static Regwrapper::LONG query(Regwrapper::HKEY key, const Regwrapper::TCHAR* name,
                                  Regwrapper::DWORD capacity, QByteArray* bytes, Regwrapper::DWORD* type);

    Regwrapper::HKEY m_key = nullptr;
};
