#include "token/LockedCredential.h"

QString LockedCredential::pinNotice()
{
    // The commands by the names the user sees on them, in the user's language.
    return tr("The PIN is now locked. The PUK unlocks it: \"%1\", then \"%2\".")
        .arg(QCoreApplication::translate("MainWindow", "Manage PIN/PUK"),
             QCoreApplication::translate("QManageLoginDialog", "Unlock PIN"));
}

QString LockedCredential::pukNotice()
{
    return tr("The PUK is now locked: it can no longer unlock the PIN or wipe the token. If you have any "
              "questions please, contact your RA.");
}

QString LockedCredential::withNotice(const QString& refusal, const QString& notice)
{
    return refusal + QStringLiteral("\n\n") + notice;
}
