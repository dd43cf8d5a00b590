#pragma once

#include <QString>
#include <QStringList>

namespace KeysteadTest {

// OpenSC's pkcs11-tool over the token module stand-in: an independent client of the test's tokens.
// The program's own binding lets go of the module first (finalize), as another process would find
// the tokens only then.
class Pkcs11Tool
{
public:
    // Why the tool cannot serve in this build or on this machine; empty when it can.
    static QString unavailable();

    // Runs the tool with the stand-in module and the arguments; its output (standard output and
    // error). `ok` tells whether it ran and exited with 0.
    static QString run(const QStringList& arguments, bool* ok = nullptr);
};

} // namespace KeysteadTest
