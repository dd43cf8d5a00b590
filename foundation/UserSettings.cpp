#include "foundation/UserSettings.h"

#include "foundation/Folders.h"
#include "platform/dataprotection/DataProtection.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString PasswordKey = QStringLiteral("Preferences/Password");

QString settingText(const QVariant& value)
{
    // An unquoted "," in a hand-edited file makes the reader return a list; keep its text.
    if (value.type() == QVariant::StringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

// A protected value is the Base64 text of a data-protection blob, recognised by the blob's magic.
// Anything else was written in clear by an older installation and is handed back as it stands;
// a blob that does not open (another user's key, a damaged value) reads as empty.
QString unprotectedText(const QString& stored)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (stored.isEmpty() || !decoded || !decoded.decoded.startsWith(Platform::dataProtectionMagic())) {
        return stored;
    }
    QByteArray plain;
    if (!Platform::unprotectForCurrentUser(decoded.decoded, &plain)) {
        return {};
    }
    return QString::fromUtf8(plain);
}

} // namespace

QString getUserSetting(const QString& key)
{
    const QString path = getUserSettingsFilePath();
    if (!QFileInfo::exists(path)) {
        return {};
    }
    const QString stored = settingText(QSettings(path, QSettings::IniFormat).value(key));
    if (key == PasswordKey) {
        return unprotectedText(stored);
    }
    return stored;
}

bool setUserSetting(const QString& key, const QString& value)
{
    QString stored = value;
    if (key == PasswordKey && !value.isEmpty()) {
        const QByteArray blob = Platform::protectForCurrentUser(value.toUtf8());
        // Without a key the password is not stored at all rather than stored in clear.
        if (blob.isEmpty()) {
            return false;
        }
        stored = QString::fromLatin1(blob.toBase64());
    }

    const QString path = getUserSettingsFilePath();
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, stored);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return false;
    }
    // The file holds the (protected) proxy credentials: readable by its owner only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
