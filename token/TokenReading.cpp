/*
 * Both return false or 0 until the token information has been read, whatever tokenInfo holds.
 */
#include "token/TokenReading.h"

#include "token/TokenModel.h"

bool TokenReading::modelEndsInC0() const
{
    return tokenInfoRead && TokenModel::endsInC0(tokenInfo);
}

CK_FLAGS TokenReading::flagsWithModel() const
{
    if (!tokenInfoRead) {
        return 0;
    }
    return tokenInfo.flags | (modelEndsInC0() ? ModelC0Flag : 0);
}
