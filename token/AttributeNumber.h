#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include <p11-kit/pkcs11.h>

// A number attribute as the module wrote it: sizeof(CK_ULONG) bytes in the native ABI, or 4 bytes
// from a module that sends 32-bit values; any other length is read as far as it goes.
inline CK_ULONG attributeNumber(const QByteArray& bytes)
{
    if (bytes.size() == 4) {
        quint32 narrow = 0;
        std::memcpy(&narrow, bytes.constData(), sizeof(narrow));
        return narrow;
    }
    CK_ULONG value = 0;
    std::memcpy(&value, bytes.constData(),
                std::min<size_t>(static_cast<size_t>(bytes.size()), sizeof(value)));
    return value;
}
