#include "ui/framework/StyleSheet.h"

#include "foundation/Configuration.h"

#include <QFile>

namespace {

const QString StyleSheetResource = QStringLiteral(":/stylesheet/stylesheets/TarnwickKSU_desk.qss");
const QString ThemePrefix = QStringLiteral("Theme/");

} // namespace

QString buildStyleSheet(QString templateText, const QMap<QString, QString>& themeColours,
                        const QString& themeFolder, const QString& direction)
{
    templateText.replace(QStringLiteral(":/theme/"), themeFolder + QLatin1Char('/'));
    for (auto it = themeColours.cbegin(); it != themeColours.cend(); ++it) {
        if (!it.key().startsWith(ThemePrefix)) {
            continue;
        }
        const QString variable = QStringLiteral("$VAR_") + it.key().mid(ThemePrefix.size());
        templateText.replace(variable, it.value());
    }
    // "$left" and "$right" swap in right-to-left layouts; each word is replaced exactly once, so
    // the swap can never undo itself.
    const bool rightToLeft = direction == QLatin1String("rtl");
    templateText.replace(QStringLiteral("$ltr"), rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"));
    templateText.replace(QStringLiteral("$left"),
                         rightToLeft ? QStringLiteral("right") : QStringLiteral("left"));
    templateText.replace(QStringLiteral("$right"),
                         rightToLeft ? QStringLiteral("left") : QStringLiteral("right"));
    return templateText;
}

QString applicationStyleSheet()
{
    QFile file(StyleSheetResource);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    QMap<QString, QString> themeColours;
    const QStringList keys = getConfigurationKeys(ThemePrefix);
    for (const QString& key : keys) {
        themeColours.insert(key, getConfigurationValue(key));
    }
    return buildStyleSheet(QString::fromUtf8(bytes), themeColours,
                           getConfigurationValue(QStringLiteral("System/ThemeFolder")),
                           getConfigurationValue(QStringLiteral("System/Direction")));
}
