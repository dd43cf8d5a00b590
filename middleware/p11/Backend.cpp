/*
 * Opens a PKCS#11 module, takes its function list and initialises it with OS locking allowed.
 * start records whether its own C_Initialize succeeded, and stop finalises only then, so a module
 * another user started keeps running.
 */
#include "middleware/p11/Backend.h"

#include <dlfcn.h>

CK_RV Backend::start(const std::string& path)
{
    // Calling start again with the same path skips dlopen and only initialises again.
    if (handle_ == nullptr || path != path_) {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return CKR_GENERAL_ERROR;
        }
        auto getList = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(handle, "C_GetFunctionList"));
        CK_FUNCTION_LIST* list = nullptr;
        if (getList == nullptr || getList(&list) != CKR_OK || list == nullptr) {
            return CKR_GENERAL_ERROR;
        }
        // These members change only after every lookup has succeeded.
        handle_ = handle;
        path_ = path;
        functions_ = list;
    }
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    CK_RV rv = functions_->C_Initialize(&args);
    if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        // Someone else in this process runs the backend too: share it, leave it running.
        initialisedByUs_ = false;
        return CKR_OK;
    }
    initialisedByUs_ = rv == CKR_OK;
    return rv;
}

void Backend::stop()
{
    if (functions_ != nullptr && initialisedByUs_) {
        functions_->C_Finalize(nullptr);
    }
    initialisedByUs_ = false;
}
