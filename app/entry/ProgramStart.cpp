#include "app/entry/ProgramStart.h"

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>

#include "app/entry/StartupSteps.h"
#include "crypto/QOpenSSL.h"
#include "foundation/BrandingFile.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/ProgramTranslations.h"
#include "ui/framework/StyleSheet.h"

namespace {

const QString FontFiles[] = {
    QStringLiteral("common/DroidSans.ttf"),
    QStringLiteral("common/DroidSansArabic.ttf"),
    QStringLiteral("common/DroidSans-Bold.ttf"),
};

void registerFonts()
{
    for (const QString& name : FontFiles) {
        // Read as the theme's fonts are read: a file that is no font-sized regular file is left out.
        const QByteArray font = BrandingFile::read(getThemePath(name), BrandingFile::Kind::Font);
        if (!font.isEmpty()) {
            QFontDatabase::addApplicationFontFromData(font);
        }
    }
    const QString regular = getThemePath(FontFiles[0]);
    LOG_DEBUG << "Font path = " << regular;
    LOG_DEBUG << QFont(regular).toString();
}


} // namespace

int ProgramStart::prepareProcess()
{
    // QOpenSSL::initialize runs its work once; what it returns is that first run's outcome.
    return QOpenSSL::initialize();
}

std::uint32_t ProgramStart::openLog()
{
    const QString logPath =
        getLogFolderPath() +
        logFileName(getConfigurationValue(QStringLiteral("Product/LogFile")), QDate::currentDate());
    qDebug() << "Log Path: " << logPath;
    const LogSettings log = resolveLogSettings(getConfigurationValue(QStringLiteral("Product/LogMode")),
                                               getConfigurationValue(QStringLiteral("Product/LogType")));
    return initLogger(log.mode, log.type, log.level, logPath);
}

void ProgramStart::dressApplication(QApplication& application, ProgramTranslations& translations)
{
    registerFonts();
    const QString language = getConfigurationValue(QStringLiteral("Product/Language"));
    LOG_DEBUG << "Language = " << language;
    translations.install(language);
    application.setStyleSheet(applicationStyleSheet());
    application.setLayoutDirection(
        getConfigurationValue(QStringLiteral("System/Direction")) == QLatin1String("ltr") ? Qt::LeftToRight
                                                                                          : Qt::RightToLeft);
    LOG_INFO << "Full Theme Path = " << getConfigurationValue(QStringLiteral("System/ThemeFolder"));
}
