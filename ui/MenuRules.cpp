/*
 * Decides whether each menu command is enabled, from a MenuState snapshot of the selected token
 * row's status and of what else is selected, such as a digital ID or object. enabled switches on a
 * numeric command id, and any id without a case is enabled. hasRule tells which ids have a case.
 * recyclable and digitalIdOnToken carry the longer tests for particular ids.
 */
#include "ui/MenuRules.h"

namespace {

bool initialised(const TokenRowStatus& t)
{
    return t.has(CKF_TOKEN_INITIALIZED);
}

// Initialised with the user PIN not locked.
bool ready(const TokenRowStatus& t)
{
    return t.hasToken() && initialised(t) && !t.has(CKF_USER_PIN_LOCKED);
}

} // namespace

bool MenuRules::usableTokenRow(const TokenRowStatus& row)
{
    // A row fails if it has no token or if either the user PIN or the SO PIN is locked.
    return row.hasToken() && !row.has(CKF_USER_PIN_LOCKED) && !row.has(CKF_SO_PIN_LOCKED);
}

bool MenuRules::recyclable(const MenuState& s)
{
    // All four must hold before the finer tests run: a locked user PIN is a precondition for
    // recycling.
    if (!s.token.isRead() || !s.recycleCounterRead || !s.informationFilled || !s.userPinLocked) {
        return false;
    }
    if (s.vendorCredentialInitialized && !s.vendorCredentialLocked) {
        return false;
    }
    if (s.tokenInitialized && s.hasPuk && !s.soPinLocked) {
        return false;
    }
    // The count applies only to initialised tokens whose model is not C0. With recycleMax 3,
    // recycleUsed 1 passes (1 < 2) and 2 fails. The subtraction is done in long, so recycleMax 0
    // gives -1 and every count fails.
    return !s.tokenInitialized || !s.modelNotC0 ||
           static_cast<long>(s.recycleUsed) < static_cast<long>(s.recycleMax) - 1;
}

bool MenuRules::hasRule(int id)
{
    // Ids 15 to 18 have no case.
    return (id >= 0 && id <= 14) || (id >= 19 && id <= 27);
}

bool MenuRules::enabled(int id, const MenuState& s)
{
    const TokenRowStatus& t = s.token;
    switch (id) {
    case 0:
    case 1:
        return t.isRead() && initialised(t);
    case 2:
        // Cases 2 and 3 split read tokens without a locked SO PIN by model: 2 takes C0 models and
        // uninitialised tokens, and 3 takes initialised non-C0 ones.
        return t.isRead() && !t.has(CKF_SO_PIN_LOCKED) && (t.modelEndsInC0() || !initialised(t));
    case 3:
        return t.isRead() && !t.modelEndsInC0() && !t.has(CKF_SO_PIN_LOCKED) && initialised(t);
    case 4:
        return recyclable(s);
    case 5:
    case 9:
    case 20:
    case 21:
    case 27:
        return ready(t);
    case 6:
        return t.isRead();
    case 7:
        return t.hasToken() && initialised(t) && !s.pinBlocked;
    case 8:
        return t.hasToken() && (t.flags() & 0xE1) == 0;
    case 10:
    case 13:
        return s.digitalIdSelected;
    case 11:
        // Any digital ID of the store: one without its key there is refused by the transfer itself.
        return t.hasToken() && initialised(t) && s.digitalIdSelected && !digitalIdOnToken(s) &&
               s.usableTokenRows > 0;
    case 12:
        return digitalIdOnToken(s) &&
               (s.digitalIdTokenFlags & (CKF_USER_PIN_LOCKED | CKF_SO_PIN_LOCKED)) == 0;
    case 14:
        return s.digitalIdWindowsKey;
    case 19:
        return !s.privateObjectsShown && ready(t);
    case 22:
    case 23:
        return s.objectClass != 0 && ready(t);
    case 24:
    case 25:
        return s.objectClass == CKO_CERTIFICATE && t.hasToken() && initialised(t);
    case 26:
        return s.objectClass == CKO_CERTIFICATE && s.certificateType == CKC_X_509 && ready(t);
    default:
        return true;
    }
}

bool MenuRules::digitalIdOnToken(const MenuState& s)
{
    // Slots are numbered from 0: a token in the first slot has slot 0 and still its token flags.
    return s.digitalIdSlot != 0 || s.digitalIdTokenFlags != 0;
}
