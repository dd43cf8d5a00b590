#include "foundation/Configuration.h"

#include "common/RegularFile.h"
#include "foundation/AppResult.h"
#include "foundation/FileRefusal.h"
#include "foundation/Folders.h"
#include "foundation/StagedIniFile.h"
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

// Far above any of the installation's INI files (a few KiB); a larger one is no such file.
constexpr std::size_t MaxIniFileSize = std::size_t(1) << 20;

// One of the installation's INI files as read: its bytes, or why it cannot be used.
struct IniFile
{
    bool exists = false;
    QByteArray bytes;
    // 0, or FileAccess or InvalidFormat with the reason, for a file that is there.
    std::uint32_t problem = 0;
    QString reason;
    // The system refused the read (the file's rights); nothing else is wrong with what lies there.
    bool unreadable = false;
};

// Reads the file without waiting on what is no regular file (a FIFO would block the start until a
// writer came, a device such as /dev/zero never ends) and without reading more than such a file
// can hold. A link to a regular file is read. Files built into the program are read as they are.
IniFile readInstallationFile(const QString& path)
{
    IniFile read;
    if (path.startsWith(QLatin1Char(':'))) {
        QFile resource(path);
        read.exists = resource.open(QIODevice::ReadOnly);
        read.bytes = resource.readAll();
        return read;
    }
    RegularFile file(QFile::encodeName(path).toStdString(), RegularFile::Links::Follow);
    std::string content;
    if (file.readAll(content, MaxIniFileSize)) {
        read.exists = true;
        read.bytes = QByteArray::fromStdString(content);
        return read;
    }
    read.exists = file.status() != RegularFile::Status::Missing;
    switch (file.status()) {
    case RegularFile::Status::Missing:
        break;
    case RegularFile::Status::Folder:
        read.problem = FileAccess;
        read.reason = FileRefusal::folder();
        break;
    case RegularFile::Status::NotRegular:
        read.problem = FileAccess;
        read.reason = FileRefusal::notRegular(file.info().st_mode);
        break;
    case RegularFile::Status::TooLarge:
        read.problem = InvalidFormat;
        read.reason = FileRefusal::tooLarge(MaxIniFileSize);
        break;
    default:
        read.problem = FileAccess;
        read.reason = qt_error_string(file.error());
        read.unreadable = true;
        break;
    }
    return read;
}

// Every key of the INI text, read with Qt's INI rules.
StringMap parseIni(const QByteArray& bytes, const QString& path)
{
    StringMap map;
    const StagedIniFile copy(bytes, QFileInfo(path).fileName());
    // Without a temporary folder the file itself is read: it was a regular file of a fitting size a
    // moment ago, and only whoever may change the installation could have changed that since.
    QSettings settings(copy.isValid() ? copy.path() : path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        map.insert(key, iniValueText(settings.value(key)));
    }
    return map;
}

// An INI file that the installation may leave out: a missing file gives no keys, and so does one
// the system does not let the user read, as before. What lies there and is no such file stops the
// start: `text` then names it with the reason.
std::uint32_t readOptionalIniFile(const QString& path, StringMap& map, QString& text)
{
    map.clear();
    const IniFile file = readInstallationFile(path);
    if (file.problem != 0 && !file.unreadable) {
        text = path + QLatin1Char('\n') + file.reason;
        return file.problem;
    }
    if (file.exists && file.problem == 0) {
        map = parseIni(file.bytes, path);
    }
    return 0;
}

// The section the program cannot do without: its version, language and log settings.
const QString ProductSection = QStringLiteral("Product");

// Why the configuration file's bytes cannot be used (0 when they can), with the reason in `reason`.
// Qt's INI reader takes an empty file, random bytes or settings without their sections without a
// word; the program would then start without sections, menu or log, as if nothing were wrong.
std::uint32_t configurationProblem(const QByteArray& bytes, const StringMap& map, QString& reason)
{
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
    if (map.isEmpty()) {
        reason = QObject::tr("The file holds no settings.");
        return InvalidFormat;
    }
    const QString productPrefix = ProductSection + QLatin1Char('/');
    bool inSections = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().startsWith(productPrefix)) {
            return 0;
        }
        inSections = inSections || it.key().contains(QLatin1Char('/'));
    }
    reason = inSections ? QObject::tr("The file has no [%1] section.").arg(ProductSection)
                        : QObject::tr("The file has no [section] lines: its settings lie outside any "
                                      "section, and the [%1] section is missing.")
                              .arg(ProductSection);
    return InvalidFormat;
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

std::uint32_t loadConfiguration(QString& text, InstallationFile* atFault)
{
    InstallationFile unused = InstallationFile::Configuration;
    InstallationFile& reached = atFault != nullptr ? *atFault : unused;
    reached = InstallationFile::VendorProperties;
    // Only the steps reached fill their maps, also when the loader runs a second time.
    freeConfiguration();

    const QString vendorPropertiesPath = getVendorFolderPath() + QStringLiteral("properties.ini");
    qDebug() << "File Path Vendor Properties: " << vendorPropertiesPath;
    text = vendorPropertiesPath;
    const std::uint32_t vendorProperties =
        readOptionalIniFile(vendorPropertiesPath, vendorPropertiesMap, text);
    if (vendorProperties != 0) {
        return vendorProperties;
    }

    reached = InstallationFile::Configuration;
    const QString configurationPath = getConfigurationFilePath();
    qDebug() << "File Path Configuration: " << configurationPath;
    text = configurationPath;
    const QString unknownFolder = installationFolderProblem();
    if (!unknownFolder.isEmpty()) {
        text = unknownFolder;
        return MissingConfigurationFile;
    }
    const IniFile configuration = readInstallationFile(configurationPath);
    if (!configuration.exists) {
        return MissingConfigurationFile;
    }
    if (configuration.problem != 0) {
        text = configurationPath + QLatin1Char('\n') + configuration.reason;
        return configuration.problem;
    }
    const StringMap configurationValues = parseIni(configuration.bytes, configurationPath);
    QString reason;
    const std::uint32_t unusable = configurationProblem(configuration.bytes, configurationValues, reason);
    if (unusable != 0) {
        text = configurationPath + QLatin1Char('\n') + reason;
        return unusable;
    }
    configurationMap = configurationValues;

    const QString oidPath = getOidFilePath();
    qDebug() << "File Path OID: " << oidPath;
    text = oidPath;
    const std::uint32_t oids = readOptionalIniFile(oidPath, oidMap, text);
    if (oids != 0) {
        return oids;
    }

    const QString vendorFolder = getVendorFolderPath();
    if (configurationMap.value(QStringLiteral("Actions/AboutVendorAction")) == QLatin1String("on")) {
        if (!QFileInfo(vendorFolder).isDir()) {
            text = vendorFolder;
            return MissingVendorInformation;
        }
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
    reached = InstallationFile::ThemeSettings;
    StringMap theme;
    const std::uint32_t themeSettings = readOptionalIniFile(themeSettingsPath, theme, text);
    if (themeSettings != 0) {
        return themeSettings;
    }
    qDebug() << theme.size();
    for (auto it = theme.cbegin(); it != theme.cend(); ++it) {
        configurationMap.insert(it.key(), it.value());
    }
    reached = InstallationFile::Configuration;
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
