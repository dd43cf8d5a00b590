#pragma once

#include "tests/support/QtPrinters.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

#include "tests/support/SoftHsmFixture.h"
#include "token/QPKCSManager.h"

namespace KeysteadTest {

// A QPKCSManager bound to the token module stand-in over a fresh copy of the demo tokens (reader 0:
// "Demo Token"; reader 1: a blank token; reader 2: "Spare Token" out of the reader), with the
// stand-in's injections, hidden mechanisms and call log cleared around each test.
class StandInManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A control function of the stand-in (see middleware/p11/ControlApi.h).
    template <typename F>
    F control(const char* name)
    {
        return reinterpret_cast<F>(controlSymbol(name));
    }
    std::string callLog();
    void clearLog();
    // How often the call log names `function` as a call (for example "C_SetPIN").
    int calls(const std::string& function);

    // Puts the module back to its first start with other lines for reader 0 and no stored token state.
    void reconfigure(const std::string& slotLines);

    // OpenSC's pkcs11-tool over the stand-in, as an independent client. The manager is finalised
    // first, so the tool runs the only copy of the module on the token files. `ok` gets whether the
    // tool succeeded. Only where toolUsable(): sanitizer builds' modules cannot be loaded into it.
    QString pkcs11Tool(const QStringList& arguments, bool* ok = nullptr);
    static bool toolUsable();
    // The "token label" of a slot in `pkcs11-tool -L`, and the "token flags" line.
    QString toolLabel(CK_SLOT_ID slot);
    QString toolFlags(CK_SLOT_ID slot);

    CK_TOKEN_INFO tokenInfo(CK_SLOT_ID slot);
    CK_SESSION_HANDLE openSession(CK_SLOT_ID slot);

    static QString userPin() { return QString::fromLatin1(SoftHsmFixture::userPin()); }
    static QString soPin() { return QString::fromLatin1(SoftHsmFixture::soPin()); }

    std::unique_ptr<SoftHsmFixture> m_tokens;
    QPKCSManager m_manager;

private:
    void* controlSymbol(const char* name);
    QString slotSection(CK_SLOT_ID slot);
};

} // namespace KeysteadTest
