#pragma once

#include <QMetaType>
#include <memory>

#include <p11-kit/pkcs11.h>

#include "token/TokenReading.h"

// What a token row knows of its reader's token, kept in the row: no token, a token still to be
// read, or the token as the token layer read it (its flags, whether its model ends in "C0", and the
// whole reading, which the selected row's menu decides on).
class TokenRowStatus
{
public:
    // No token in the reader.
    TokenRowStatus() = default;
    static TokenRowStatus toBeRead();
    // A token of which the module tells no flags at all (one it does not recognise) stays to be
    // read, so that every refresh asks the module again.
    static TokenRowStatus read(const TokenReading& reading);
    static TokenRowStatus read(CK_FLAGS flags, bool modelEndsInC0);

    bool hasToken() const { return m_token != Token::None; }
    bool isToBeRead() const { return m_token == Token::ToBeRead; }
    bool isRead() const { return m_token == Token::Read; }
    // The token flags as read; 0 unless read.
    CK_FLAGS flags() const { return m_flags; }
    bool has(CK_FLAGS flag) const { return (m_flags & flag) != 0; }
    // Such a token can be initialised again.
    bool modelEndsInC0() const { return m_modelEndsInC0; }
    // What was read of the token; null unless read.
    const TokenReading* reading() const { return m_reading.get(); }

private:
    enum class Token
    {
        None,
        ToBeRead,
        Read,
    };

    Token m_token = Token::None;
    CK_FLAGS m_flags = 0;
    bool m_modelEndsInC0 = false;
    std::shared_ptr<const TokenReading> m_reading;
};

Q_DECLARE_METATYPE(TokenRowStatus)
