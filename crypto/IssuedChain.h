#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// The chain of a certificate that an enrolment server issued, built from the CA certificates it
// sent with it: from the issued certificate up through what was sent, each one signed by the next.
// A CA certificate the server sent besides (one that issued none of them) is no part of it, so a
// store that keeps only the chain never takes in a trust anchor the answer had no reason to carry;
// an answer whose CA certificates do not chain the issued certificate at all is refused.
//
// The chain ends at a self-signed certificate that was sent, or at one the user already trusts.
// An honest server may also send only the CA that issued the certificate (and the CAs above it)
// without their root: such a chain ends at the highest CA certificate sent. That partial chain is
// asked for here on purpose: what it yields is stored as what the server delivered, never used as
// a trust anchor for verification.
class IssuedChain
{
public:
    enum class Verdict
    {
        Chained,
        // The issued certificate cannot be read.
        Unreadable,
        // The issued certificate's validity ended before this computer's clock.
        Expired,
        // Its validity starts further ahead of this computer's clock than clocks drift apart.
        NotYetValid,
        // It is a CA certificate (basic constraints CA:TRUE), not one for a holder.
        IsAuthority,
        // The CA certificates sent do not chain it (code: the verification code that stopped it).
        NoChain,
    };

    struct Result
    {
        Verdict verdict = Verdict::Unreadable;
        // 0 when chained; otherwise the verification code of the refusal (NothingToProcess for an
        // unreadable certificate).
        std::uint32_t code = 0;
        // The sent CA certificates of the chain (DER), the issuer first; empty when none was sent.
        QList<QByteArray> authorities;
        // The self-signed certificate among them that ends the chain; empty when the chain ends at
        // a sent intermediate CA, at a root the user trusts already that was not sent, or when no
        // CA certificate was sent.
        QByteArray root;

        bool chained() const { return verdict == Verdict::Chained; }
    };

    // How far the issued certificate's start of validity may lie ahead of this computer's clock: a
    // server's clock ahead of the user's, or a time zone set wrong on either.
    static constexpr long AllowedClockLeadSeconds = 24L * 60 * 60;

    // Checks `endUser` (DER) and builds its chain from `sent` (DER; what does not parse is passed
    // over). `trustedRoots` (DER) are the roots the user trusts already; a chain may end at one of
    // them. With nothing sent the issued certificate's own checks decide.
    static Result build(const QByteArray& endUser, const QList<QByteArray>& sent,
                        const QList<QByteArray>& trustedRoots = {});
};
