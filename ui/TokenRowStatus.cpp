/*
 * Builds the three states of a token row. The reading overload goes through the flags overload and
 * keeps the reading only when the row counts as read.
 */
#include "ui/TokenRowStatus.h"

TokenRowStatus TokenRowStatus::toBeRead()
{
    TokenRowStatus status;
    status.m_token = Token::ToBeRead;
    return status;
}

TokenRowStatus TokenRowStatus::read(CK_FLAGS flags, bool modelEndsInC0)
{
    TokenRowStatus status;
    // A model ending in C0 counts as read even with no flags.
    if (flags == 0 && !modelEndsInC0) {
        status.m_token = Token::ToBeRead;
        return status;
    }
    status.m_token = Token::Read;
    status.m_flags = flags;
    status.m_modelEndsInC0 = modelEndsInC0;
    return status;
}

TokenRowStatus TokenRowStatus::read(const TokenReading& reading)
{
    TokenRowStatus status = read(reading.tokenInfo.flags, reading.modelEndsInC0());
    if (status.isRead()) {
        // Pointer to const, so every copy of the row shares one unchangeable reading.
        status.m_reading = std::make_shared<const TokenReading>(reading);
    }
    return status;
}
