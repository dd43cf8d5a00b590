/*
 * Signs with the demo token's key through SoftHSM2's PKCS#11 module, loaded with dlopen rather
 * than linked. The constructor walks the steps in order (load, function list, C_Initialize, find a
 * slot labelled "Demo Token ", open a session, log in) and stops at the first failure with error_
 * saying which; the destructor undoes only what library_, initialized_ and session_ show was done.
 * findObject picks the object of a class with CKA_ID 01, and attribute and sign both make
 * PKCS#11's two calls: one for the size, one for the bytes.
 */
#include "tests/crypto/cms/TokenSigner.h"

#include "tests/support/SoftHsmFixture.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

TokenSigner::TokenSigner()
{
    library_ = ::dlopen(SoftHsmFixture::softhsmModule().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        error_ = "cannot load SoftHSM2";
        return;
    }
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(library_, "C_GetFunctionList"));
    if (getList == nullptr || getList(&functions_) != CKR_OK) {
        error_ = "no function list";
        return;
    }
    if (functions_->C_Initialize(nullptr) != CKR_OK) {
        error_ = "C_Initialize failed";
        return;
    }
    initialized_ = true;

    CK_ULONG count = 0;
    // With a null list this call only reports how many slots hold a token.
    functions_->C_GetSlotList(CK_TRUE, nullptr, &count);
    std::vector<CK_SLOT_ID> slots(count);
    if (count == 0 || functions_->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) {
        error_ = "no token";
        return;
    }
    for (CK_SLOT_ID slot : slots) {
        CK_TOKEN_INFO info;
        if (functions_->C_GetTokenInfo(slot, &info) != CKR_OK)
            continue;
        // The label is a fixed-width, blank-padded field without a terminating NUL, hence the
        // explicit length; rfind at 0 is a prefix test.
        const std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
        if (label.rfind("Demo Token ", 0) != 0)
            continue;
        if (functions_->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session_) != CKR_OK)
            break;
        const char* pin = SoftHsmFixture::userPin();
        if (functions_->C_Login(session_, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin)),
                                std::strlen(pin)) != CKR_OK) {
            error_ = "C_Login failed";
        }
        // Returns after the first matching token even when login failed; the open session is still
        // closed by the destructor.
        return;
    }
    error_ = "the demo token was not found";
}

TokenSigner::~TokenSigner()
{
    if (session_ != CK_INVALID_HANDLE) {
        functions_->C_Logout(session_);
        functions_->C_CloseSession(session_);
    }
    if (initialized_)
        functions_->C_Finalize(nullptr);
    if (library_ != nullptr)
        ::dlclose(library_);
}

CK_OBJECT_HANDLE TokenSigner::findObject(CK_OBJECT_CLASS objectClass) const
{
    unsigned char id = 0x01;
    CK_ATTRIBUTE search[] = {
        {CKA_CLASS, &objectClass, sizeof objectClass},
        {CKA_ID, &id, 1},
    };
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    CK_ULONG found = 0;
    // C_FindObjectsFinal follows every successful Init so the session can search again; anything
    // but exactly one match counts as none.
    if (functions_->C_FindObjectsInit(session_, search, 2) != CKR_OK)
        return CK_INVALID_HANDLE;
    if (functions_->C_FindObjects(session_, &object, 1, &found) != CKR_OK || found != 1)
        object = CK_INVALID_HANDLE;
    functions_->C_FindObjectsFinal(session_);
    return object;
}

std::string TokenSigner::attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const
{
    // A null pValue asks only for the length; the second call fills a buffer of that size.
    CK_ATTRIBUTE query = {type, nullptr, 0};
    if (functions_->C_GetAttributeValue(session_, object, &query, 1) != CKR_OK)
        return std::string();
    std::string value(query.ulValueLen, '\0');
    query.pValue = value.data();
    if (functions_->C_GetAttributeValue(session_, object, &query, 1) != CKR_OK)
        return std::string();
    value.resize(query.ulValueLen);
    return value;
}

std::string TokenSigner::modulus() const
{
    return attribute(findObject(CKO_PUBLIC_KEY), CKA_MODULUS);
}

std::string TokenSigner::publicExponent() const
{
    return attribute(findObject(CKO_PUBLIC_KEY), CKA_PUBLIC_EXPONENT);
}

std::string TokenSigner::sign(CK_MECHANISM_TYPE mechanismType, const std::string& data) const
{
    const CK_OBJECT_HANDLE key = findObject(CKO_PRIVATE_KEY);
    if (key == CK_INVALID_HANDLE)
        return std::string();
    CK_MECHANISM mechanism = {mechanismType, nullptr, 0};
    if (functions_->C_SignInit(session_, &mechanism, key) != CKR_OK)
        return std::string();
    // Copied because C_Sign takes a non-const pointer.
    std::string input(data);
    CK_ULONG length = 0;
    // A null output buffer asks only for the signature length; the second call signs.
    if (functions_->C_Sign(session_, reinterpret_cast<CK_BYTE_PTR>(input.data()), input.size(), nullptr,
                           &length) != CKR_OK)
        return std::string();
    std::string signature(length, '\0');
    if (functions_->C_Sign(session_, reinterpret_cast<CK_BYTE_PTR>(input.data()), input.size(),
                           reinterpret_cast<CK_BYTE_PTR>(signature.data()), &length) != CKR_OK)
        return std::string();
    signature.resize(length);
    return signature;
}
