#pragma once

#include <QCoreApplication>
#include <QString>

// What the user is told beside a refusal after which the token reports a PIN or a PUK locked (a
// wrong entry that used up its last try, or the module's CKR_PIN_LOCKED): what the lock means and
// how to go on. The refusal's own message stays first; the notice follows it after a blank line.
class LockedCredential
{
    Q_DECLARE_TR_FUNCTIONS(LockedCredential)

public:
    // The user PIN: the PUK unlocks it, through the commands the notice names.
    static QString pinNotice();
    // The PUK: nothing in the program unlocks it, and the PIN and the wipe depend on it.
    static QString pukNotice();
    // The refusal's message followed by the notice.
    static QString withNotice(const QString& refusal, const QString& notice);
};
