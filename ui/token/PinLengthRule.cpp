/*
 * Counts a PIN or PUK in its UTF-8 bytes and checks that count against an inclusive minimum and
 * maximum, and builds translated lines that explain a refusal.
 */
#include "ui/token/PinLengthRule.h"

#include <QByteArray>

namespace {

// The shortest PIN the wizard and the worker offer a token that does not tell its limits.
constexpr CK_ULONG ShortestOffered = 4;

} // namespace

PinLengthRule::PinLengthRule(CK_ULONG minimum, CK_ULONG maximum) : m_minimum(minimum), m_maximum(maximum) {}

PinLengthRule PinLengthRule::withoutTokenLimits()
{
    // ~CK_ULONG(0) is the largest CK_ULONG, so no length exceeds it and only the four-byte minimum
    // applies.
    return PinLengthRule(ShortestOffered, ~CK_ULONG(0));
}

CK_ULONG PinLengthRule::byteLength(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const auto length = static_cast<CK_ULONG>(bytes.size());
    // The UTF-8 copy is zeroed before it is freed, so the PIN's bytes do not remain in that
    // buffer. "ä" counts as 2 bytes.
    bytes.fill('\0');
    return length;
}

bool PinLengthRule::accepts(const QString& text) const
{
    const CK_ULONG length = byteLength(text);
    return m_minimum <= length && length <= m_maximum;
}

QString PinLengthRule::hint(const QString& text, Credential credential) const
{
    const CK_ULONG length = byteLength(text);
    QString lines;
    if (length < m_minimum) {
        lines += credential == Puk ? tr("PUK length less than\nminimum (%1 bytes).\n").arg(m_minimum)
                                   : tr("PIN length less than\nminimum (%1 bytes).\n").arg(m_minimum);
    }
    if (length > m_maximum) {
        lines += credential == Puk ? tr("PUK length more than\nmaximum (%1 bytes).\n").arg(m_maximum)
                                   : tr("PIN length more than\nmaximum (%1 bytes).\n").arg(m_maximum);
    }
    return lines;
}

QString PinLengthRule::mismatch(Credential credential)
{
    return credential == Puk ? tr("PUK not equal to confirmed PUK.\n")
                             : tr("PIN not equal to confirmed PIN.\n");
}
