#include "ui/framework/StyleSheet.h"

#include "foundation/Configuration.h"
#include "ui/framework/ThemePicture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString StyleSheetResource = QStringLiteral(":/stylesheet/stylesheets/TarnwickKSU_desk.qss");
const QString ThemePrefix = QStringLiteral("Theme/");

// Qt opens the pictures a style sheet names by their paths, when it first draws them. Each is looked
// at here first as the theme's pictures are read (ui/framework/ThemePicture.h): one that is no
// picture-sized regular file, or whose header tells more pixels than a picture may have, is left out
// of the sheet, so that Qt never waits on a FIFO, reads a device or a huge file, or decodes a few MB
// into GB in its place, and what it would have shown stays empty.
QString withUsablePictures(QString sheet)
{
    static const QRegularExpression picture(QStringLiteral("url\\(([^)]*)\\)"));
    QSet<QString> leftOut;
    QSet<QString> looked;
    QRegularExpressionMatchIterator matches = picture.globalMatch(sheet);
    while (matches.hasNext()) {
        const QString path = matches.next().captured(1).trimmed();
        if (path.isEmpty() || looked.contains(path)) {
            continue;
        }
        looked.insert(path);
        if (!ThemePicture::usable(path)) {
            leftOut.insert(path);
        }
    }
    for (const QString& path : leftOut) {
        sheet.replace(QStringLiteral("url(") + path + QLatin1Char(')'), QStringLiteral("url()"));
    }
    return sheet;
}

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
    return withUsablePictures(buildStyleSheet(QString::fromUtf8(bytes), themeColours,
                                              getConfigurationValue(QStringLiteral("System/ThemeFolder")),
                                              getConfigurationValue(QStringLiteral("System/Direction"))));
}
