#pragma once

#include <QString>
#include <QStringList>

namespace KeysteadTest {

// OpenSC's pkcs11-tool over the token module stand-in: an independent client of the test's tokens.
// The program's own binding lets go of the module first (finalize), as another process would find
// the tokens only then. In a sanitizer build the tool gets the sanitizer runtimes preloaded, as a
// module of that build needs them from the tool's start.
class Pkcs11Tool
{
public:
    // Why the tool cannot serve in this build or on this machine; empty when it can.
    static QString unavailable();

    // Runs the tool with the stand-in module and the arguments; its output (standard output and
    // error). `ok` tells whether it ran and exited with 0.
    static QString run(const QStringList& arguments, bool* ok = nullptr);
    // The same with another module (the backend itself, for the truth) and variables added to the
    // tool's environment ("NAME=value").
    // Runs the tool with the stand-in module, the arguments and last `secret` (a PIN), which goes to
    // the tool straight from the caller's buffer: a test that searches its memory for the secret
    // makes no copy of it this way. Whether the tool ran and exited with 0.
    static bool runWithSecret(const QStringList& arguments, const char* secret);
    static QString runOn(const QString& module, const QStringList& arguments,
                         const QStringList& environment = QStringList(), bool* ok = nullptr);
};

} // namespace KeysteadTest
