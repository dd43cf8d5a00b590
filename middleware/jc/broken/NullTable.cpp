// A library whose JC_GetFunctionList answers with no table at all.

#include "vendorabi/JavaCardApi.h"

extern "C" __attribute__((visibility("default"))) JavaCardFunctionTable* JC_GetFunctionList(void)
{
    return nullptr;
}
