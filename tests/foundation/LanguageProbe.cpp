// Loads the configuration of the installation named by the environment and prints the loader's
// result with the resolved language and direction, for tests that vary the system locale.
#include "foundation/Configuration.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString text;
    const std::uint32_t result = loadConfiguration(text);
    std::printf("%x %s %s\n", result, qPrintable(getConfigurationValue("Product/Language")),
                qPrintable(getConfigurationValue("System/Direction")));
    return 0;
}
