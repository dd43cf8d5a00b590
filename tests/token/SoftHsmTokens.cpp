/*
 * Sets up, once per process, a SoftHSM2 token for the tests. It makes a private folder holding a
 * token directory and a configuration file, and points SOFTHSM2_CONF at that file. It then runs
 * softhsm2-util to initialise one token with the stored label and PINs, and caches the result.
 */
#include "tests/token/SoftHsmTokens.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace KeysteadTest {

const SoftHsmTokens& SoftHsmTokens::instance()
{
    // A function-local static made before `tokens`, so it is destroyed after it at process exit
    // and the token files outlive every use.
    static TempDir dir;
    static SoftHsmTokens tokens = [] {
        SoftHsmTokens made;
        made.modulePath = QStringLiteral(KEYSTEAD_SOFTHSM2_MODULE);
        made.tokenLabel = QStringLiteral("keystead test");
        made.userPin = QStringLiteral("123456");
        made.soPin = QStringLiteral("12345678");

        // Writing a placeholder file creates the "tokens" folder that the configuration names as
        // its token directory.
        dir.writeFile("tokens/.keep", QByteArray());
        const QString conf = dir.writeFile(
            "softhsm2.conf",
            QStringLiteral("directories.tokendir = %1\nobjectstore.backend = file\nlog.level = ERROR\n")
                .arg(dir.filePath("tokens"))
                .toUtf8());
        // Must be set before softhsm2-util runs and before any module load reads the
        // configuration.
        qputenv("SOFTHSM2_CONF", conf.toLocal8Bit());

        QProcess init;
        init.start(QStringLiteral("softhsm2-util"), {"--init-token", "--free", "--label", made.tokenLabel,
                                                     "--pin", made.userPin, "--so-pin", made.soPin});
        // EXPECT rather than ASSERT because the lambda returns a value; a failed init is recorded,
        // but `made` is still returned and cached.
        EXPECT_TRUE(init.waitForFinished(30000));
        EXPECT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
        return made;
    }();
    return tokens;
}

} // namespace KeysteadTest
