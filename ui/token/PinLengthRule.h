#pragma once

#include <QCoreApplication>
#include <QString>
#include <p11-kit/pkcs11.h>

// The token's length limits for its PINs and PUKs (one pair for both), as the token reports them.
// The module counts a PIN in the UTF-8 bytes it receives, so lengths are counted in those bytes,
// not in characters.
class PinLengthRule
{
    Q_DECLARE_TR_FUNCTIONS(PinLengthRule)

public:
    // Which credential a hint names.
    enum Credential
    {
        Pin,
        Puk,
    };

    // Any length: what a dialog allows until a token has told its limits, so that the module's own
    // answer explains what is wrong.
    PinLengthRule() = default;
    PinLengthRule(CK_ULONG minimum, CK_ULONG maximum);
    // For a dialog that spends one of the token's tries on what it sends, while the token's limits
    // are not known: nothing shorter than the shortest PIN the program ever offers a token (four
    // bytes), so that an empty or cut entry never costs a try.
    static PinLengthRule withoutTokenLimits();

    static CK_ULONG byteLength(const QString& text);
    bool accepts(const QString& text) const;
    // The lines that explain why the text's length is refused, each ending in a line feed; empty
    // when it is accepted.
    QString hint(const QString& text, Credential credential) const;
    // The line that says a confirmation differs from the value it confirms, ending in a line feed.
    static QString mismatch(Credential credential);

    CK_ULONG minimum() const { return m_minimum; }
    CK_ULONG maximum() const { return m_maximum; }

private:
    CK_ULONG m_minimum = 0;
    CK_ULONG m_maximum = ~CK_ULONG(0);
};
