#include "ui/MenuRules.h"

namespace {

constexpr CK_ULONG NoToken = 0xFFFFFFFF;
// Set by the token tree for a model ending in "C0", whose token can be initialised again.
constexpr CK_ULONG ModelC0Bit = 0x80000000;

bool valid(CK_ULONG f)
{
    return f != 0 && f != NoToken;
}

bool present(CK_ULONG f)
{
    return f != NoToken;
}

bool initialised(CK_ULONG f)
{
    return (f & CKF_TOKEN_INITIALIZED) != 0;
}

// Initialised with the user PIN not locked.
bool ready(CK_ULONG f)
{
    return present(f) && (f & (CKF_USER_PIN_LOCKED | CKF_TOKEN_INITIALIZED)) == CKF_TOKEN_INITIALIZED;
}

} // namespace

bool MenuRules::usableTokenRow(CK_ULONG flags)
{
    return flags != NoToken && (flags & (CKF_USER_PIN_LOCKED | CKF_SO_PIN_LOCKED)) == 0;
}

bool MenuRules::recyclable(const MenuState& s)
{
    if (!valid(s.tokenFlags) || !s.recycleCounterRead || !s.informationFilled || !s.userPinLocked) {
        return false;
    }
    if (s.vendorCredentialInitialized && !s.vendorCredentialLocked) {
        return false;
    }
    if (s.tokenInitialized && s.hasPuk && !s.soPinLocked) {
        return false;
    }
    return !s.tokenInitialized || !s.modelNotC0 ||
           static_cast<long>(s.recycleUsed) < static_cast<long>(s.recycleMax) - 1;
}

bool MenuRules::hasRule(int id)
{
    return (id >= 0 && id <= 14) || (id >= 19 && id <= 27);
}

bool MenuRules::enabled(int id, const MenuState& s)
{
    const CK_ULONG f = s.tokenFlags;
    switch (id) {
    case 0:
    case 1:
        return valid(f) && initialised(f);
    case 2:
        return valid(f) && (f & CKF_SO_PIN_LOCKED) == 0 &&
               (f & (ModelC0Bit | CKF_TOKEN_INITIALIZED)) != CKF_TOKEN_INITIALIZED;
    case 3:
        return valid(f) &&
               (f & (ModelC0Bit | CKF_SO_PIN_LOCKED | CKF_TOKEN_INITIALIZED)) == CKF_TOKEN_INITIALIZED;
    case 4:
        return recyclable(s);
    case 5:
    case 9:
    case 20:
    case 21:
    case 27:
        return ready(f);
    case 6:
        return valid(f);
    case 7:
        return present(f) && initialised(f) && !s.pinBlocked;
    case 8:
        return present(f) && (f & 0xE1) == 0;
    case 10:
    case 13:
        return s.digitalIdSelected;
    case 11:
        return present(f) && initialised(f) && s.digitalIdSelected && s.digitalIdSlot == 0 &&
               s.usableTokenRows > 0;
    case 12:
        return s.digitalIdSlot != 0 &&
               (s.digitalIdTokenFlags & (CKF_USER_PIN_LOCKED | CKF_SO_PIN_LOCKED)) == 0;
    case 14:
        return s.digitalIdWindowsKey;
    case 19:
        return !s.privateObjectsShown && ready(f);
    case 22:
    case 23:
        return s.objectClass != 0 && ready(f);
    case 24:
    case 25:
        return s.objectClass == CKO_CERTIFICATE && present(f) && initialised(f);
    case 26:
        return s.objectClass == CKO_CERTIFICATE && s.certificateType == CKC_X_509 && ready(f);
    default:
        return true;
    }
}
