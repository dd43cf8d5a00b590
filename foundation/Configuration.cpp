#include "foundation/Configuration.h"

#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "platform/system/SystemInfo.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QSettings>

namespace {

using StringMap = QMap<QString, QString>;

StringMap configurationMap;
StringMap vendorPropertiesMap;
StringMap oidMap;

const QString DefaultThemeFolder = QStringLiteral("://defaulttheme/");
const QString PkcsModuleFileName = QStringLiteral("libbrondelp11.so");
const QString JavaCardLibraryFileName = QStringLiteral("libbrondeljc1.so");

// Qt's INI reader turns an unquoted value holding "," into a list whose toString() is "", so a
// colour such as rgb(1,2,3) or a URL with commas would vanish; joining keeps the text.
QString iniValueText(const QVariant& value)
{
    if (value.type() == QVariant::StringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

StringMap readIniFile(const QString& path)
{
    StringMap map;
    QSettings settings(path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        map.insert(key, iniValueText(settings.value(key)));
    }
    return map;
}

// Why the configuration file cannot be used (0 when it can), with the reason in `reason`. Qt's INI
// reader takes an empty file, a folder or random bytes without a word; the program would then start
// without sections, menu or log, as if nothing were wrong.
std::uint32_t configurationFileProblem(const QString& path, QString& reason)
{
    if (QFileInfo(path).isDir()) {
        reason = QObject::tr("It is a folder, not a file.");
        return FileAccess;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return FileAccess;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return FileAccess;
    }
    if (bytes.trimmed().isEmpty()) {
        reason = QObject::tr("The file is empty.");
        return InvalidFormat;
    }
    // Text holds no control characters besides tabs and line ends; anything else is a binary file
    // or one in another encoding (UTF-16), which the INI reader would turn into nonsense keys.
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            reason = QObject::tr("The file is not a text file.");
            return InvalidFormat;
        }
    }
    if (QSettings(path, QSettings::IniFormat).allKeys().isEmpty()) {
        reason = QObject::tr("The file holds no settings.");
        return InvalidFormat;
    }
    return 0;
}

QString languageOfSystem()
{
    switch (QLocale::system().language()) {
    case QLocale::Arabic:
        return QStringLiteral("ar");
    case QLocale::Portuguese:
        return QStringLiteral("br");
    case QLocale::Dutch:
        return QStringLiteral("nl");
    default:
        return QStringLiteral("en");
    }
}

QString resolvedLanguage()
{
    const QString configured = configurationMap.value(QStringLiteral("Product/Language"));
    if (configured == QLatin1String("local")) {
        return languageOfSystem();
    }
    // Without a language the program would look for a translation named "spreadsheet_" and set a
    // locale from an empty name; English is what such a configuration means.
    if (configured.isEmpty()) {
        return QStringLiteral("en");
    }
    return configured;
}

} // namespace

std::uint32_t checkComponents(QString& text)
{
    const QString systemFolder = QString::fromStdString(Platform::systemDirectory()) + QLatin1Char('/');

    const QString pkcsPath = systemFolder + PkcsModuleFileName;
    qWarning() << "PKCS11 Path -> " << pkcsPath;
    if (!QFileInfo::exists(pkcsPath)) {
        text = QObject::tr("Missing PKCS11 component (0x%1).").arg(hexCode(MissingComponent)) +
               QStringLiteral("\r\n\r\n") + QObject::tr("PKCS11 Library: %1.").arg(pkcsPath);
        return MissingComponent;
    }
    configurationMap.insert(QStringLiteral("System/PKC11LibPath"), pkcsPath);

    const QString javaCardPath = systemFolder + JavaCardLibraryFileName;
    if (!QFileInfo::exists(javaCardPath)) {
        text = QObject::tr("Missing Java Card component (0x%1).").arg(hexCode(MissingComponent)) +
               QStringLiteral("\r\n\r\n") + QObject::tr("Java Card Library: %1.").arg(javaCardPath);
        return MissingComponent;
    }
    configurationMap.insert(QStringLiteral("System/JAVACARDLibPath"), javaCardPath);
    configurationMap.insert(QStringLiteral("System/TrayIcon"), QStringLiteral("on"));
    return 0;
}

std::uint32_t loadConfiguration(QString& text)
{
    // Only the steps reached fill their maps, also when the loader runs a second time.
    freeConfiguration();

    const QString vendorPropertiesPath = getVendorFolderPath() + QStringLiteral("properties.ini");
    qDebug() << "File Path Vendor Properties: " << vendorPropertiesPath;
    text = vendorPropertiesPath;
    vendorPropertiesMap = readIniFile(vendorPropertiesPath);

    const QString configurationPath = getConfigurationFilePath();
    qDebug() << "File Path Configuration: " << configurationPath;
    text = configurationPath;
    const QString unknownFolder = installationFolderProblem();
    if (!unknownFolder.isEmpty()) {
        text = unknownFolder;
        return MissingConfigurationFile;
    }
    if (!QFileInfo::exists(configurationPath)) {
        return MissingConfigurationFile;
    }
    QString reason;
    const std::uint32_t unusable = configurationFileProblem(configurationPath, reason);
    if (unusable != 0) {
        text = configurationPath + QLatin1Char('\n') + reason;
        return unusable;
    }
    configurationMap = readIniFile(configurationPath);

    const QString oidPath = getOidFilePath();
    qDebug() << "File Path OID: " << oidPath;
    text = oidPath;
    oidMap = readIniFile(oidPath);

    const QString vendorFolder = getVendorFolderPath();
    if (!QFileInfo(vendorFolder).isDir() &&
        configurationMap.value(QStringLiteral("Actions/AboutVendorAction")) == QLatin1String("on")) {
        text = vendorFolder;
        return MissingVendorInformation;
    }

    const std::uint32_t components = checkComponents(text);
    if (components != 0) {
        return components;
    }

    configurationMap.insert(QStringLiteral("Menus/TasksMenu"), QStringLiteral("off"));

    const QString language = resolvedLanguage();
    configurationMap.insert(QStringLiteral("Product/Language"), language);
    configurationMap.insert(QStringLiteral("System/Direction"),
                            language == QLatin1String("ar") ? QStringLiteral("rtl") : QStringLiteral("ltr"));

    QString themeFolder = DefaultThemeFolder;
    if (configurationMap.value(QStringLiteral("Product/ThemeType")) == QLatin1String("external")) {
        themeFolder = getDataFolderPath() + configurationMap.value(QStringLiteral("Product/Theme"));
        qDebug() << "Theme Folder Path: " << themeFolder;
        text = themeFolder;
        if (!QFileInfo(themeFolder).isDir()) {
            return MissingThemeFolder;
        }
    }
    configurationMap.insert(QStringLiteral("System/ThemeFolder"), themeFolder);

    const QString themeSettingsPath = getThemePath(QStringLiteral("common/theme.ini"))
                                          .replace(QStringLiteral("//common/"), QStringLiteral("/common/"));
    qDebug() << "Settings Path " << themeSettingsPath;
    const StringMap theme = readIniFile(themeSettingsPath);
    qDebug() << theme.size();
    for (auto it = theme.cbegin(); it != theme.cend(); ++it) {
        configurationMap.insert(it.key(), it.value());
    }
    return 0;
}

QString getConfigurationValue(const QString& key)
{
    return configurationMap.value(key);
}

QStringList getConfigurationKeys(const QString& prefix)
{
    QStringList keys;
    for (auto it = configurationMap.lowerBound(prefix); it != configurationMap.cend(); ++it) {
        if (!it.key().startsWith(prefix)) {
            break;
        }
        keys.append(it.key());
    }
    return keys;
}

QString getVendorProperty(const QString& key)
{
    // The INI reader took the file's UTF-8 bytes as Latin-1; turning them back into those bytes
    // and decoding them as UTF-8 gives the text the vendor wrote.
    return QString::fromUtf8(vendorPropertiesMap.value(key).toLatin1());
}

QString getOidName(const QString& key)
{
    return oidMap.value(key);
}

void freeConfiguration()
{
    configurationMap.clear();
    oidMap.clear();
    vendorPropertiesMap.clear();
}
