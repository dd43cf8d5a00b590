#pragma once

#include <QByteArray>
#include <QString>

// Protection of small secrets for the current user, in place of the Windows data-protection API.
// A blob is bound to a random key that only this user can read (a 0600 file in the user's data
// folder), so another account, or this account after the key file was removed, cannot open it.
namespace Platform {

// The first bytes of every blob; they tell a protected value from anything else.
inline QByteArray dataProtectionMagic()
{
    return QByteArrayLiteral("KSDP1");
}

// Returns magic, nonce, ciphertext and authentication tag in one blob; an empty array when no key
// could be read or created (the caller must then not store the secret at all).
QByteArray protectForCurrentUser(const QByteArray& plain);

// True with the plain bytes in `out` when the blob was made by protectForCurrentUser with this
// user's key and is intact; false (and `out` cleared) for anything else.
bool unprotectForCurrentUser(const QByteArray& blob, QByteArray* out);

// "dpapi.key" in the user's data folder (common/UserFolders.h: $XDG_DATA_HOME/keystead, by default
// ~/.local/share/keystead).
QString dataProtectionKeyPath();

} // namespace Platform
