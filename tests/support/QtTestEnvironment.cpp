/*
 * Sets Qt's platform to offscreen through the environment, keeping any platform the caller already
 * chose.
 */
#include "tests/support/QtTestEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

namespace KeysteadTest {

void useOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
}

} // namespace KeysteadTest
