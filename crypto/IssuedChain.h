#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// The chain of a certificate that an enrolment server issued, built from the CA certificates it
// sent with it: from the issued certificate up through what was sent, each one signed by the next.
// An answer is judged on the certificates that make up that chain. A certificate the server sent
// besides (one that issued none of them, a second root) is no part of it and is left out, so a
// store that keeps only the chain never takes in a trust anchor the answer had no reason to carry.
// When none of the CA certificates sent is part of any chain of the issued certificate (only
// another CA's root, or the root without the intermediate CA between, as a server set up wrong
// sends), the answer is taken as one without CA certificates is, and none of them is kept.
//
// The chain ends at a self-signed certificate that was sent, or at one the user already trusts;
// of two valid chains, one that ends at a root the user trusts is taken. An honest server may also
// send only the CA that issued the certificate (and the CAs above it) without their root: such a
// chain ends at the highest CA certificate sent. That partial chain is asked for here on purpose:
// what it yields is stored as what the server delivered, never used as a trust anchor for
// verification.
//
// A certificate sent that stops a way up (out of its validity, not allowed to sign certificates
// (not a CA, or its key usage without certificate signing), or with a signature that does not
// verify, a root's own among them) is left out only where a valid certificate of the same subject
// and key, sent or trusted, stands in for it: an expired copy of a root or of a renewed CA, an
// expired cross-certificate beside the root it certifies. Otherwise, unless a complete valid chain
// leads elsewhere, the answer is refused naming it, wherever it stands: the chain is never cut
// short below it. A certificate whose signature does not verify with the key it names as its
// issuer's (authority and subject key identifiers) stays linked to that issuer, so that the
// verification names it. A CA certificate's start may lie ahead of the moment of the judgement as
// far as the issued certificate's may lie ahead of this clock.
//
// The search for the chain follows every way up that the certificates sent give, so that of the
// valid chains the verification finds, one ending at a root the user trusts is taken, then the
// shortest. It has bounds (MaxChainLength, MaxCandidateChains, MaxSignatureChecks): an answer that
// reaches the bound of ways or of work is refused whatever the search found until then, since a
// chain it never reached may be the one that decides; a way longer than MaxChainLength is not
// followed further, and leaves only a complete valid chain beside it to be taken. What the search
// finds is remembered, not followed again: each certificate's issuers are found once, each
// signature is checked once for each key, and of copies of one certificate that differ only in
// their serial numbers and signatures one stands for the others.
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
        // The issued certificate's validity starts after it ends.
        NeverValid,
        // The issued certificate starts (validFrom) after a CA certificate of its chain, valid now,
        // ends.
        StartsAfterChain,
        // It is a CA certificate (basic constraints CA:TRUE), not one for a holder.
        IsAuthority,
        // The chains that CA certificates sent make of it all need a certificate that is not valid
        // (code: the verification code that stopped the best of them; X509_V_ERR_CERT_HAS_EXPIRED
        // for a CA certificate that has expired, X509_V_ERR_CERT_NOT_YET_VALID for one that starts
        // later than clocks drift apart, X509_V_ERR_CERT_SIGNATURE_FAILURE for one whose signature
        // does not verify, X509_V_ERR_INVALID_CA for one that may not sign certificates).
        NoChain,
        // The search for the chain reached one of its bounds (Result::bound) before it had looked at
        // every way up that the certificates sent give: a chain it never reached may be the one that
        // decides, so the answer is not judged at all.
        SearchExhausted,
    };

    // The bounds of the search for the chain.
    enum class Bound
    {
        None,
        // A way up longer than MaxChainLength CA certificates, and no complete valid chain beside it.
        ChainLength,
        // More ways up than MaxCandidateChains.
        CandidateChains,
        // More work than MaxSignatureChecks signature checks with a P-256 key.
        SignatureChecks,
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
        // When the issued certificate starts further ahead of this computer's clock than clocks
        // drift apart, or after its chain ends (StartsAfterChain): that start (its chain was
        // judged at it). Null otherwise.
        QDateTime validFrom;
        // For NoChain, when a CA certificate stopped the best chain (one that is not valid yet, has
        // expired, may not sign certificates or whose signature does not verify): the name it shows (its
        // subject's common name, else its e-mail address, else its whole subject, as sent), its start and its
        // end.
        QString authorityName;
        QDateTime authorityValidFrom;
        QDateTime authorityValidUntil;
        // For SearchExhausted: the bound the search reached.
        Bound bound = Bound::None;

        bool chained() const { return verdict == Verdict::Chained; }
    };

    // How far the issued certificate's start of validity may lie ahead of this computer's clock and
    // still count as the same moment: a server's clock ahead of the user's, or a time zone set wrong
    // on either. A later start is the certificate's own (a renewal that starts when the old
    // certificate ends), and the user is told of it. A CA certificate of the chain has the same
    // allowance from the moment the chain is judged at.
    static constexpr long AllowedClockLeadSeconds = 24L * 60 * 60;

    // The bounds of the search for the chain, far above what any honest answer (a chain of a few
    // certificates and a few CAs besides it) needs, so that an answer of thousands of certificates
    // that name one another cannot hold the worker for long:
    // - the CA certificates of one way up from the issued certificate (the root among them);
    static constexpr int MaxChainLength = 16;
    // - the ways up followed to their end (a root, a certificate that may not sign certificates,
    //   or one with no further issuer here), each way through a certificate reached by several
    //   counted; a chain cut short below its end is that same way, and a way that meets a
    //   certificate out of its validity or a signature that does not verify stops there without
    //   counting, each such certificate kept once;
    static constexpr int MaxCandidateChains = 64;
    // - the work of the whole judgement, in signature checks with a P-256 key (SignatureCost): each
    //   signature check counts by what its key and the certificate it signs cost (a 2,048-bit RSA
    //   key about a third of one, a P-384 key thirteen), the candidates' verification included, and
    //   so does each certificate of an issuer's name looked at, each certificate read whole and
    //   each step of a way. A key whose check would cost more than any honest CA's makes no issuer.
    static constexpr int MaxSignatureChecks = 1024;

    // Checks `endUser` (DER) and builds its chain from `sent` (DER; what does not parse is passed
    // over). `trustedRoots` (DER) are the roots the user trusts already; a chain may end at one of
    // them. With nothing sent the issued certificate's own checks decide.
    static Result build(const QByteArray& endUser, const QList<QByteArray>& sent,
                        const QList<QByteArray>& trustedRoots = {});
};
