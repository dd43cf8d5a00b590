#include "token/TokenReading.h"

bool TokenReading::modelEndsInC0() const
{
    const auto* model = reinterpret_cast<const char*>(tokenInfo.model);
    return tokenInfoRead && model[sizeof(tokenInfo.model) - 2] == 'C' &&
           model[sizeof(tokenInfo.model) - 1] == '0';
}

CK_FLAGS TokenReading::flagsWithModel() const
{
    if (!tokenInfoRead) {
        return 0;
    }
    return tokenInfo.flags | (modelEndsInC0() ? ModelC0Flag : 0);
}
