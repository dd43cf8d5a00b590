#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SoftHsmFixture.h"
#include "token/QPKCSManager.h"

// QPKCSManager over the token module stand-in and a fresh copy of the demo tokens (reader 0 "Demo
// Token" with a key pair and two certificates, reader 1 a blank token, reader 2 "Spare Token" out
// of its reader). The stand-in's test control is reached through the same loaded module.
class TokenStandInTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs before the module is initialised: a test may describe other readers here.
    virtual void configure() {}

    template <typename F>
    static F control(const char* name)
    {
        return reinterpret_cast<F>(symbol(name));
    }
    static void* symbol(const char* name);
    static std::string callLog();
    static void clearLog();
    static int countCalls(const std::string& log, const std::string& function);
    static void inject(const char* function, CK_RV rv, int count = 1);
    static void insertToken(CK_SLOT_ID slot);

    // An R/W session on the slot, logged in as the user when asked.
    CK_SESSION_HANDLE openSession(CK_SLOT_ID slot, bool userLogin = false);
    // Drops the module's queued slot events.
    void drainEvents();

    CK_OBJECT_HANDLE createCertificate(CK_SESSION_HANDLE session, const QByteArray& der,
                                       const QByteArray& label, const QByteArray* id, bool isPrivate = false);
    CK_OBJECT_HANDLE createData(CK_SESSION_HANDLE session, const QByteArray& label,
                                const QByteArray& application, const QByteArray& value);
    // An RSA key pair made on the token with this id and subject (none when null).
    void generateKeyPair(CK_SESSION_HANDLE session, const QByteArray* id, const QByteArray* subject,
                         CK_OBJECT_HANDLE* publicKey, CK_OBJECT_HANDLE* privateKey);
    // Token object handles of the class, as the module finds them (logged in or not).
    std::vector<CK_OBJECT_HANDLE> objectsOfClass(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass);

    // `pkcs11-tool --list-objects` on the slot's token (logged in as the user when asked): each
    // object it lists as "Certificate:label", "Private Key:label", ..., sorted. The manager is
    // finalised while the tool runs and initialised again after, so sessions do not survive it.
    QStringList toolObjects(CK_SLOT_ID slot, bool userLogin);
    // False in sanitizer builds, whose module the tool cannot load.
    static bool toolUsable();

    static QByteArray readFile(const QString& path);
    // The certificates of the build-time fixture folder.
    static QByteArray fixture(const char* name);
    static QByteArray subjectOf(const QByteArray& der);
    static QByteArray sha1(const QByteArray& bytes);

    std::unique_ptr<SoftHsmFixture> m_tokens;
    QPKCSManager m_manager;
};
