#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace KeysteadTest {

// The file in which the fake enrolment server keeps what changed in its orders across runs: for
// each such order (by request ID) the password it has now and the key pair associated with it. As
// a real server would, it keeps no password it could read back, only a salted PBKDF2 digest; the
// key pair is its public modulus. The file is JSON, written whole and readable by its owner alone.
class OrderStateFile
{
public:
    struct Entry
    {
        // digest(password) of the order's password; empty while the order has the one it started with.
        QByteArray passwordDigest;
        // The Base64 modulus of the associated key pair; empty when none is.
        QByteArray keyPairId;
    };
    using Entries = QMap<QString, Entry>;

    // The state in the file: empty when there is no file. False with the reason in `problem` when
    // the file cannot be read or is not such a state; `entries` is then left empty.
    static bool read(const QString& path, Entries* entries, QString* problem);
    // The file with these entries in place of the old one, whole or not at all, mode 0600. 0 or the
    // system's error number.
    static int write(const QString& path, const Entries& entries);

    // "pbkdf2-sha256$<iterations>$<salt>$<digest>", salt and digest in Base64, with a new salt.
    static QByteArray digest(const QString& password);
    // Whether the password gives the digest; false for a digest that is not of that form.
    static bool matches(const QByteArray& digest, const QString& password);
};

} // namespace KeysteadTest
