#include "bench/ui/BenchInstallation.h"

#include <QDir>
#include <QFile>
#include <filesystem>

namespace {

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The error_code overload reports failure instead of throwing. Without an overwrite option, a file
// already present at the destination makes the copy fail.
bool copyFolder(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::copy(from.toStdString(), to.toStdString(), std::filesystem::copy_options::recursive,
                          error);
    return !error;
}

} // namespace

BenchInstallation::BenchInstallation(Tokens tokens)
{
    // A step that fails leaves its reason in error().
    make(tokens);
}

// The files named here exist only for the reader counts copyTokens() wrote, 1 and 8. For example,
// environment(8) points at tokens/softhsm2-8.conf and tokens/readers-8.ini.
QProcessEnvironment BenchInstallation::environment(int readers) const
{
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("SOFTHSM2_CONF"),
                       m_dir.filePath(QStringLiteral("tokens/softhsm2-%1.conf").arg(readers)));
    environment.insert(QStringLiteral("SIMP11_CONFIG"),
                       m_dir.filePath(QStringLiteral("tokens/readers-%1.ini").arg(readers)));
    return environment;
}

QProcessEnvironment BenchInstallation::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Anything that would point the program elsewhere than this installation goes.
    for (const char* name : {"DEBUG_TW_DEV", "KEYSTEAD_STORE_DIR", "SIMJC_CONFIG", "SIMP11_CONTROL"}) {
        environment.remove(QLatin1String(name));
    }
    // The offscreen platform lets the program run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KEYSTEAD_REGISTRY_DIR"), m_dir.filePath(QStringLiteral("registry")));
    environment.insert(QStringLiteral("KEYSTEAD_SYSTEM_DIR"), m_dir.filePath(QStringLiteral("system")));
    environment.insert(QStringLiteral("PUBLIC"), m_dir.filePath(QStringLiteral("public")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    return environment;
}

// The && chain stops at the first step that fails, so no later step runs on a half-made folder.
// With Tokens::None, no token set is copied.
bool BenchInstallation::make(Tokens tokens)
{
    if (!m_dir.isValid()) {
        return fail(QStringLiteral("cannot make a temporary folder"));
    }
    return makeFolders() && copyInstallation() && writeRegistry() && linkComponents() &&
           (tokens == Tokens::None || copyTokens());
}

bool BenchInstallation::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool BenchInstallation::makeFolders()
{
    for (const char* folder : {"installation", "registry", "system", "public", "data", "tokens"}) {
        if (!QDir().mkpath(m_dir.filePath(QLatin1String(folder)))) {
            return fail(QStringLiteral("cannot make the folder %1").arg(QLatin1String(folder)));
        }
    }
    return true;
}

bool BenchInstallation::copyInstallation()
{
    if (!copyFolder(QStringLiteral(KEYSTEAD_DEMO_INSTALLATION),
                    m_dir.filePath(QStringLiteral("installation")))) {
        return fail(QStringLiteral("cannot copy the demo installation's files"));
    }
    return true;
}

bool BenchInstallation::writeRegistry()
{
    const QByteArray installation = m_dir.filePath(QStringLiteral("installation")).toUtf8();
    // A REGEDIT4 text whose one value, InstallationDirectory, holds the absolute path of the
    // copied installation.
    const QByteArray hive =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n"
        "\"InstallationDirectory\"=\"" +
        installation + "\"\n";
    if (!writeFile(m_dir.filePath(QStringLiteral("registry/HKEY_LOCAL_MACHINE.reg")), hive)) {
        return fail(QStringLiteral("cannot write the registry hive"));
    }
    return true;
}

bool BenchInstallation::linkComponents()
{
    if (!QFile::link(QStringLiteral(KEYSTEAD_P11_MODULE),
                     m_dir.filePath(QStringLiteral("system/libbrondelp11.so"))) ||
        !QFile::link(QStringLiteral(KEYSTEAD_JC_LIBRARY),
                     m_dir.filePath(QStringLiteral("system/libbrondeljc1.so")))) {
        return fail(QStringLiteral("cannot link the middleware stand-ins into the system folder"));
    }
    return true;
}

bool BenchInstallation::copyTokens()
{
    const QString source = QStringLiteral(KEYSTEAD_BENCH_TOKENS);
    const QString copy = m_dir.filePath(QStringLiteral("tokens"));
    // The 1-reader set lives in tokens-1 and the 8-reader set in tokens. Each gets its own
    // readers-<n>.ini and its own softhsm2-<n>.conf.
    for (const QString& readers : {QStringLiteral("1"), QStringLiteral("8")}) {
        const QString folder =
            readers == QLatin1String("1") ? QStringLiteral("tokens-1") : QStringLiteral("tokens");
        if (!copyFolder(source + QLatin1Char('/') + folder, copy + QLatin1Char('/') + folder) ||
            !QFile::copy(source + QStringLiteral("/readers-%1.ini").arg(readers),
                         copy + QStringLiteral("/readers-%1.ini").arg(readers))) {
            return fail(QStringLiteral("cannot copy the token set from %1 (build the target bench_ui_tokens)")
                            .arg(source));
        }
        // SoftHSM2 wants an absolute token folder: the copy's own.
        const QByteArray conf = "directories.tokendir = " + (copy + QLatin1Char('/') + folder).toUtf8() +
                                "\nobjectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n";
        if (!writeFile(copy + QStringLiteral("/softhsm2-%1.conf").arg(readers), conf)) {
            return fail(QStringLiteral("cannot write the SoftHSM2 configuration"));
        }
    }
    return true;
}

// Copies the theme into installation/blue, replaces its top background with the given bytes, and
// switches the configuration to that external theme.
bool BenchInstallation::useThemeWithTopBackground(const QString& themeSource, const QByteArray& topBackground)
{
    const QString installation = m_dir.filePath(QStringLiteral("installation"));
    const QString theme = installation + QStringLiteral("/blue");
    if (!copyFolder(themeSource, theme) ||
        !writeFile(theme + QStringLiteral("/ltr/backgrounds/background_top.png"), topBackground)) {
        return fail(QStringLiteral("cannot write the theme folder"));
    }
    QFile configuration(installation + QStringLiteral("/configuration.ini"));
    if (!configuration.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read the configuration"));
    }
    QByteArray text = configuration.readAll();
    configuration.close();
    // Every "[Product]\n" header gets the theme lines right after it. A configuration without that
    // header is written back unchanged, and the call still succeeds.
    text.replace("[Product]\n", "[Product]\nThemeType=external\nTheme=blue\n");
    if (!writeFile(configuration.fileName(), text)) {
        return fail(QStringLiteral("cannot write the configuration"));
    }
    return true;
}
