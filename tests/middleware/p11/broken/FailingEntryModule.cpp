// A token module whose C_GetFunctionList fails and hands out no table.
#include <p11-kit/pkcs11.h>

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    if (list != nullptr) {
        *list = nullptr;
    }
    return CKR_FUNCTION_FAILED;
}
