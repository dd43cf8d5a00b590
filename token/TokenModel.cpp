/*
 * Tests whether the two last bytes of the fixed-width model field are "C0" or "c0"; only the
 * letter's case may vary.
 */
#include "token/TokenModel.h"

bool TokenModel::endsInC0(const CK_TOKEN_INFO& info)
{
    constexpr size_t size = sizeof(info.model);
    const auto* model = reinterpret_cast<const char*>(info.model);
    return (model[size - 2] == 'C' || model[size - 2] == 'c') && model[size - 1] == '0';
}
