/* A minimal token module whose reader count grows between a count query and the fill that follows
 * it, for as many rounds as KEYSTEAD_TEST_GROWTH_ROUNDS says. Only what a slot listing needs. */
#include <stdlib.h>
#include <string.h>

#include <p11-kit/pkcs11.h>

static CK_ULONG slotCount = 1;
static int growthLeft = 0;

static CK_RV initialize(CK_VOID_PTR args)
{
    const char* rounds = getenv("KEYSTEAD_TEST_GROWTH_ROUNDS");
    (void)args;
    slotCount = 1;
    growthLeft = rounds ? atoi(rounds) : 0;
    return CKR_OK;
}

static CK_RV finalize(CK_VOID_PTR reserved)
{
    (void)reserved;
    return CKR_OK;
}

static CK_RV getSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    CK_ULONG i;
    (void)tokenPresent;
    if (!list) {
        *count = slotCount;
        if (growthLeft > 0) {
            /* A reader is plugged in right after the count was taken. */
            --growthLeft;
            ++slotCount;
        }
        return CKR_OK;
    }
    if (*count < slotCount) {
        *count = slotCount;
        return CKR_BUFFER_TOO_SMALL;
    }
    for (i = 0; i < slotCount; ++i) {
        list[i] = 10 + i;
    }
    *count = slotCount;
    return CKR_OK;
}

static CK_FUNCTION_LIST functionList;

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    memset(&functionList, 0, sizeof(functionList));
    functionList.version.major = 2;
    functionList.version.minor = 40;
    functionList.C_Initialize = initialize;
    functionList.C_Finalize = finalize;
    functionList.C_GetSlotList = getSlotList;
    *list = &functionList;
    return CKR_OK;
}
