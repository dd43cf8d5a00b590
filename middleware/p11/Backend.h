#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

// The real PKCS#11 module underneath (SoftHSM2). It is opened once and never unloaded: its
// crypto library registers process-wide handlers that must not vanish while the process runs.
class Backend
{
public:
    CK_RV start(const std::string& path);
    void stop();

    CK_FUNCTION_LIST* functions() const { return functions_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    CK_FUNCTION_LIST* functions_ = nullptr;
    bool initialisedByUs_ = false;
};
