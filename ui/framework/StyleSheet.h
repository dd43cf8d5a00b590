#pragma once

#include <QMap>
#include <QString>

// The application style sheet is a template in the resource bundle
// (":/stylesheet/stylesheets/TarnwickKSU_desk.qss"); start-up fills in the theme.

// Replaces ":/theme/" by the theme folder and "/", each "Theme/NAME" key of `themeColours` (in
// ascending key order) as the variable "$VAR_NAME" by its value, and the direction words: for
// "rtl" "$ltr" -> "rtl", "$left" -> "right", "$right" -> "left"; otherwise "ltr", "left", "right".
QString buildStyleSheet(QString templateText, const QMap<QString, QString>& themeColours,
                        const QString& themeFolder, const QString& direction);

// The template (UTF-8 up to its first NUL byte) built with the loaded configuration's theme
// colours, "System/ThemeFolder" and "System/Direction"; "" when the template cannot be read. Each
// picture the sheet names is read and decoded here, as ThemePicture takes a picture, within the
// bound of what its property draws and the budget of the theme's pictures
// (ui/framework/ThemePictures.h), and the sheet
// names the picture as it was decoded (from memory: Qt never opens the theme's file again, nor
// decodes the picture a second time; ui/framework/DecodedPictures.h). A picture
// that is not taken (a FIFO, a device, a huge file, a format not shown, more pixels than a picture
// may have, bad data) is left out as "url()", with a log line.
QString applicationStyleSheet();
