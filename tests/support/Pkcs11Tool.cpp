#include "tests/support/Pkcs11Tool.h"

#include <QProcess>
#include <QStandardPaths>

#include "tests/support/TestInstallation.h"

namespace KeysteadTest {

QString Pkcs11Tool::unavailable()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return QStringLiteral("the tool cannot load a module built with a sanitizer runtime");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("pkcs11-tool")).isEmpty()) {
        return QStringLiteral("pkcs11-tool is not installed");
    }
    return {};
}

QString Pkcs11Tool::run(const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("pkcs11-tool"),
                  QStringList{QStringLiteral("--module"), TestInstallation::standInModule()} + arguments);
    // Long enough for a loaded machine; a hanging tool fails the test rather than the run.
    const bool finished = process.waitForFinished(60000);
    if (ok != nullptr) {
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    return QString::fromUtf8(process.readAll());
}

} // namespace KeysteadTest
