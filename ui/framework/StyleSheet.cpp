#include "ui/framework/StyleSheet.h"

#include "foundation/Configuration.h"
#include "ui/framework/DecodedPictures.h"
#include "ui/framework/PictureResources.h"
#include "ui/framework/ThemePicture.h"
#include "ui/framework/ThemePictures.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtPlugin>
#include <algorithm>

// The reader of the decoded pictures the sheet names, among Qt's picture readers before main() runs.
Q_IMPORT_PLUGIN(DecodedPicturePlugin)

namespace {

const QString StyleSheetResource = QStringLiteral(":/stylesheet/stylesheets/TarnwickKSU_desk.qss");
const QString ThemePrefix = QStringLiteral("Theme/");

// Qt opens the pictures a style sheet names by their paths, when it first draws a widget that uses
// them: by then a file of the theme folder may have been replaced. So each is read and taken here,
// as the theme's pictures are (ui/framework/ThemePicture.h), and the sheet names the bytes that were
// taken, handed to Qt from memory (ui/framework/PictureResources.h); one that is not taken (no
// picture-sized regular file, a format the program does not show, more pixels than a picture may
// have, data that do not decode) is left out of the sheet, with its log line, and what it would have
// shown stays empty. The pictures built into the program are named as they are.
//
// What is handed to Qt is the picture as it was decoded here, not its file's bytes
// (ui/framework/DecodedPictures.h): Qt would decode those again on the window's thread, for each
// widget and state that draws the picture, and a picture of the most pixels a picture may have takes
// seconds to decode.
//
// Each is bounded by what its property draws: "image" an indicator or an arrow at its own size, a
// few dozen pixels (ThemePicture::Use::Icon); a background or a border image stretched over a
// widget (Use::Picture). Together they share the budget of the theme's pictures
// (ui/framework/ThemePictures.h), as the pictures named where they are used do.
QString withTakenPictures(QString sheet)
{
    static const QRegularExpression picture(QStringLiteral("url\\(([^)]*)\\)"));
    static const QRegularExpression drawnAtItsSize(QStringLiteral("(^|[{;\\s])image\\s*:\\s*$"));
    QHash<QString, QString> names;
    PictureResources resources;
    QRegularExpressionMatchIterator matches = picture.globalMatch(sheet);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString path = match.captured(1).trimmed();
        if (path.isEmpty() || names.contains(path)) {
            continue;
        }
        const int declaration = std::max(sheet.lastIndexOf(QLatin1Char(';'), match.capturedStart()),
                                         sheet.lastIndexOf(QLatin1Char('{'), match.capturedStart()));
        const QString property = sheet.mid(declaration, match.capturedStart() - declaration);
        const ThemePicture::Use use =
            drawnAtItsSize.match(property).hasMatch() ? ThemePicture::Use::Icon : ThemePicture::Use::Picture;
        QImage taken = ThemePictures::picture(path, use);
        if (taken.isNull()) {
            names.insert(path, QString());
        } else {
            names.insert(
                path, path.startsWith(QLatin1Char(':'))
                          ? path
                          : resources.add(DecodedPictures::add(std::move(taken)), DecodedPictures::suffix()));
        }
    }
    const bool published = resources.publish();
    QString named;
    int copied = 0;
    matches = picture.globalMatch(sheet);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString path = match.captured(1).trimmed();
        named += sheet.midRef(copied, match.capturedStart() - copied);
        named += QStringLiteral("url(") + (published ? names.value(path) : QString()) + QLatin1Char(')');
        copied = match.capturedEnd();
    }
    return named + sheet.midRef(copied);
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
    return withTakenPictures(buildStyleSheet(QString::fromUtf8(bytes), themeColours,
                                              getConfigurationValue(QStringLiteral("System/ThemeFolder")),
                                              getConfigurationValue(QStringLiteral("System/Direction"))));
}
