#include "app/entry/ProgramStart.h"

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#ifdef KEYSTEAD_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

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

// Qt keeps the program's fonts in fontconfig's set of application fonts, and whenever that set does
// not exist it makes it by adding the file ":/non-existent", which fontconfig opens in the process's
// working folder: a FIFO of that name there would hold the start for good. Qt drops the set each
// time it reads its font database anew (after each font added, for one) and registers the fonts
// again then. So the set is made here first, with a file that is only ever empty and never waits
// (the null device), and made again each time the font database changes, before Qt asks for it.
void makeApplicationFontSet()
{
#ifdef KEYSTEAD_HAVE_FONTCONFIG
    if (FcConfigGetFonts(nullptr, FcSetApplication) == nullptr) {
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>("/dev/null"));
    }
#endif
}

void keepApplicationFontSet(QApplication& application)
{
    makeApplicationFontSet();
    static QMetaObject::Connection kept;
    if (!kept) {
        kept = QObject::connect(&application, &QGuiApplication::fontDatabaseChanged, &application,
                                &makeApplicationFontSet, Qt::DirectConnection);
    }
}

void registerFonts(QApplication& application)
{
    keepApplicationFontSet(application);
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
    registerFonts(application);
    const QString language = getConfigurationValue(QStringLiteral("Product/Language"));
    LOG_DEBUG << "Language = " << language;
    translations.install(language);
    application.setStyleSheet(applicationStyleSheet());
    application.setLayoutDirection(
        getConfigurationValue(QStringLiteral("System/Direction")) == QLatin1String("ltr") ? Qt::LeftToRight
                                                                                          : Qt::RightToLeft);
    LOG_INFO << "Full Theme Path = " << getConfigurationValue(QStringLiteral("System/ThemeFolder"));
}
