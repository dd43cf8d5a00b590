#pragma once

#include "tests/support/SoftHsmFixture.h"
#include "vendorabi/VendorP11.h"

#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include <memory>
#include <string>
#include <vector>

// The token module stand-in loaded the way keystead loads it (dlopen, C_GetFunctionList) over a
// fresh copy of the demo tokens, initialised for each test.
class StandInTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Finalises and initialises again: what a restart of the program does to the module.
    void restart();

    CK_FUNCTION_LIST* p11() const { return functions_; }
    template <typename F>
    F control(const char* name) const
    {
        return reinterpret_cast<F>(symbol(name));
    }

    CK_SESSION_HANDLE open(CK_SLOT_ID slot);
    CK_RV login(CK_SESSION_HANDLE session, CK_USER_TYPE user, const std::string& pin);
    CK_TOKEN_INFO tokenInfo(CK_SLOT_ID slot);
    CK_SLOT_INFO slotInfo(CK_SLOT_ID slot);
    std::vector<CK_OBJECT_HANDLE> find(CK_SESSION_HANDLE session, std::vector<CK_ATTRIBUTE> templ);
    CK_OBJECT_HANDLE credential(CK_SESSION_HANDLE session, CK_ULONG authId);
    CK_ULONG ulongAttr(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
    int byteAttr(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
    std::string bytesAttr(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                          CK_RV* rv = nullptr);
    std::string callLog() const;

    static void* symbol(const char* name);

    std::unique_ptr<SoftHsmFixture> fixture_;
    CK_FUNCTION_LIST* functions_ = nullptr;
};

// Template entries over values the test keeps alive.
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const CK_ULONG& value);
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const CK_BBOOL& value);
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const std::string& value);
