#include "tests/support/ApplicationQuit.h"

#include <QCoreApplication>
#include <QTimer>

namespace KeysteadTest {

ApplicationQuit::~ApplicationQuit()
{
    if (!m_told) {
        return;
    }
    // The application's loop clears the quit as it starts and again as it ends.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void ApplicationQuit::now()
{
    m_told = true;
    QCoreApplication::quit();
}

} // namespace KeysteadTest
