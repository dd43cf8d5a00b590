/*
 * Holds one registry key handle in m_key, from a successful open or create until close or
 * destruction, and turns the wrapper's raw calls into QString and QByteArray values. Each open and
 * create first releases the key held before. Every value read ends in query, which offers a
 * zero-filled buffer of a set capacity and keeps only the bytes reported; readWhole asks the size
 * first to choose that capacity.
 */
#include "foundation/RegistryKey.h"

#include "foundation/RegistryTransaction.h"

namespace {

// Key names have at most 255 characters; the enumeration's buffer is the system's path limit.
constexpr Regwrapper::DWORD KeyNameCapacity = 260;

// The QString's own UTF-16 units, zero-terminated, so the text must live until the call returns.
const Regwrapper::TCHAR* units(const QString& text)
{
    return reinterpret_cast<const Regwrapper::TCHAR*>(text.utf16());
}

} // namespace

RegistryKey::~RegistryKey()
{
    close();
}

Regwrapper::LONG RegistryKey::open(Regwrapper::HKEY parent, const Regwrapper::TCHAR* subKey)
{
    // Releasing first keeps an earlier handle from leaking when m_key is overwritten.
    close();
    return Regwrapper::openKey(parent, subKey, Regwrapper::KEY_READ, &m_key);
}

Regwrapper::LONG RegistryKey::open(Regwrapper::HKEY parent, const QString& path, Regwrapper::REGSAM access)
{
    close();
    return Regwrapper::openKey(parent, units(path), access, &m_key);
}

Regwrapper::LONG RegistryKey::create(Regwrapper::HKEY parent, const QString& path, Regwrapper::REGSAM access,
                                     Regwrapper::DWORD* disposition)
{
    close();
    // A null disposition is replaced by this local, so the wrapper always gets somewhere to write.
    Regwrapper::DWORD ignored = 0;
    return Regwrapper::createKey(parent, units(path), access, &m_key, disposition ? disposition : &ignored);
}

Regwrapper::LONG RegistryKey::create(Regwrapper::HKEY parent, const QString& path, Regwrapper::REGSAM access,
                                     const RegistryTransaction& transaction, Regwrapper::DWORD* disposition)
{
    close();
    Regwrapper::DWORD ignored = 0;
    return Regwrapper::createKeyTransacted(parent, units(path), access, &m_key, disposition ? disposition : &ignored,
                                           transaction.get());
}

void RegistryKey::close()
{
    // Nulling the handle makes a second close, and the destructor after close(), do nothing.
    if (m_key != nullptr) {
        Regwrapper::closeKey(m_key);
        m_key = nullptr;
    }
}

Regwrapper::LONG RegistryKey::subkeyName(Regwrapper::DWORD index, QString* name) const
{
    Regwrapper::TCHAR buffer[KeyNameCapacity];
    // Counted in characters: in, the buffer's capacity; out, the characters written, without the
    // terminating zero.
    Regwrapper::DWORD length = KeyNameCapacity;
    const Regwrapper::LONG status = Regwrapper::enumKey(m_key, index, buffer, &length);
    if (status == Regwrapper::ERROR_SUCCESS) {
        *name = QString::fromUtf16(buffer, static_cast<int>(length));
    }
    return status;
}

Regwrapper::LONG RegistryKey::read(const QString& name, Regwrapper::DWORD limit, QByteArray* data,
                                   Regwrapper::DWORD* type) const
{
    return query(m_key, units(name), limit, data, type);
}

Regwrapper::LONG RegistryKey::readWhole(const QString& name, QByteArray* data, Regwrapper::DWORD* type) const
{
    Regwrapper::DWORD size = 0;
    // A null buffer asks for the size alone; a value that grows before the read then gives
    // ERROR_MORE_DATA.
    const Regwrapper::LONG status = Regwrapper::queryValue(m_key, units(name), nullptr, nullptr, &size);
    if (status != Regwrapper::ERROR_SUCCESS) {
        return status;
    }
    return read(name, size, data, type);
}

Regwrapper::LONG RegistryKey::write(const QString& name, Regwrapper::DWORD type, const QByteArray& data) const
{
    return Regwrapper::setValue(m_key, units(name), type,
                                reinterpret_cast<const Regwrapper::BYTE*>(data.constData()),
                                static_cast<Regwrapper::DWORD>(data.size()));
}

Regwrapper::LONG RegistryKey::query(Regwrapper::HKEY key, const Regwrapper::TCHAR* name,
                                    Regwrapper::DWORD capacity, QByteArray* bytes, Regwrapper::DWORD* type)
{
    // The registry fills at most capacity bytes and the copy is cut to the size it reports, so a
    // 6-byte value read with limit 260 yields 6 bytes.
    QByteArray buffer(static_cast<int>(capacity), '\0');
    Regwrapper::DWORD size = capacity;
    Regwrapper::DWORD storedType = 0;
    const Regwrapper::LONG status = Regwrapper::queryValue(
        key, name, &storedType, reinterpret_cast<Regwrapper::BYTE*>(buffer.data()), &size);
    if (status != Regwrapper::ERROR_SUCCESS) {
        return status;
    }
    *bytes = buffer.left(static_cast<int>(size));
    if (type != nullptr) {
        *type = storedType;
    }
    return status;
}

QString RegistryKey::text(const QByteArray& bytes)
{
    QString text;
    // Pairs are read low byte first: 41 00 42 00 00 00 gives "AB"; an odd last byte is ignored.
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == 0) {
            break;
        }
        text.append(QChar(unit));
    }
    return text;
}

QByteArray RegistryKey::textData(const QString& text)
{
    QByteArray data;
    data.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        data.append(static_cast<char>(c.unicode() & 0xFF));
        data.append(static_cast<char>(c.unicode() >> 8));
    }
    // Two zero bytes end the text, so "AB" gives 6 bytes, all counted as the REG_SZ size.
    data.append(2, '\0');
    return data;
}
