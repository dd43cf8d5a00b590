#pragma once

#include <QString>

namespace KeysteadTest {

// SoftHSM2 tokens for this test process: a private token folder and configuration (set through
// SOFTHSM2_CONF before the module is first initialised), and one initialised token. Made once per
// process, removed at exit.
struct SoftHsmTokens
{
    static const SoftHsmTokens& instance();

    QString modulePath;
    QString tokenLabel;
    QString userPin;
    QString soPin;
};

} // namespace KeysteadTest
