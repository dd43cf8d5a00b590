#include "token/PinTimeout.h"

#include <climits>

PinTimeout::PinTimeout(CK_ULONG stored)
{
    // A value beyond the largest count of seconds is the "none" of a 32-bit or 64-bit CK_ULONG.
    if (stored <= static_cast<CK_ULONG>(INT_MAX)) {
        m_seconds = static_cast<int>(stored);
    }
}
