#include "foundation/RegistryKey.h"

RegistryKey::~RegistryKey()
{
    if (m_key) {
        Regwrapper::closeKey(m_key);
    }
}

Regwrapper::LONG RegistryKey::open(Regwrapper::HKEY parent, const Regwrapper::TCHAR* subKey)
{
    return Regwrapper::openKey(parent, subKey, Regwrapper::KEY_READ, &m_key);
}

std::u16string RegistryKey::widen(const char* ascii)
{
    std::u16string wide;
    for (const char* c = ascii; *c; ++c) {
        wide.push_back(static_cast<unsigned char>(*c));
    }
    return wide;
}

Regwrapper::LONG RegistryKey::readValue(Regwrapper::HKEY key, const char* name, Regwrapper::DWORD capacity,
                                        QByteArray& bytes)
{
    QByteArray buffer(static_cast<int>(capacity), '\0');
    Regwrapper::DWORD size = capacity;
    Regwrapper::DWORD type = 0;
    const Regwrapper::LONG status = Regwrapper::queryValue(
        key, widen(name).c_str(), &type, reinterpret_cast<Regwrapper::BYTE*>(buffer.data()), &size);
    if (status == Regwrapper::ERROR_SUCCESS) {
        bytes = buffer.left(static_cast<int>(size));
    }
    return status;
}

QString RegistryKey::text(const QByteArray& bytes)
{
    QString text;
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
