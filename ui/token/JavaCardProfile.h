#pragma once

#include "crypto/SmartCardInfo.h"
#include "foundation/RegistryKey.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The registry settings that make the middleware and the system know a Java Card model: its card
// profile below the middleware's "Java Card\Cards" key and its smart-card entry, which maps its ATR
// to a cryptographic service provider. A new card gets them as a copy of a known card's profile,
// written into the registry or saved as a REGEDIT4 registry file. No registry value data is ever
// logged: a profile holds the card's management keys.
class JavaCardProfile
{
public:
    enum class Kind
    {
        Binary,
        Number,
        Text,
    };

    // One value as read: registry type and bytes as stored.
    struct Value
    {
        QString name;
        Kind kind = Kind::Binary;
        Regwrapper::DWORD type = 0;
        QByteArray data;
    };

    // The copy writes "CAinst" right after the card keys, the file right after "Key-set signature".
    enum class Order
    {
        Copy,
        Export,
    };

    // Every value of the known card's profile that can be read within its limit, in the order
    // asked for, with "Name" (REG_SZ, the new card's name) in its place. A value longer than its
    // limit counts as missing; the numbered signatures stop at the first missing one, every
    // numbered path that can be read is taken.
    static QVector<Value> read(const RegistryKey& known, Order order, const QString& newName);

    // The registry file for the new card: its profile at `profilePath` (below HKEY_LOCAL_MACHINE)
    // holding `values`, and its smart-card entry named after card.name with card.atr, card.atrMask
    // and card.cryptoProvider. Lines end in CR LF; binary data wraps before 80 columns.
    static QString registryFile(const QString& profilePath, const QVector<Value>& values,
                                const SmartCardInfo& card);

    // The smart-card entry of a card name, below HKEY_LOCAL_MACHINE.
    static QString smartCardEntryPath(const QString& name);

    static const char ProfileBase[];
    static const char FallbackProfileBase[];
};
