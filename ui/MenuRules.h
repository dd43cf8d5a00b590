#pragma once

#include <p11-kit/pkcs11.h>

#include "ui/TokenRowStatus.h"

// What decides whether a command of the menu list is enabled: the selected token row, the selected
// object and digital-ID rows, and what the token information said about the selected token.
struct MenuState
{
    // The selected token row's status: no token without a selection.
    TokenRowStatus token;
    bool pinBlocked = false;
    int usableTokenRows = 0;
    bool privateObjectsShown = false;

    // The selected object row; 0 when none.
    CK_ULONG objectClass = 0;
    CK_ULONG certificateType = 0;

    // The selected digital-ID row. On a token, the token flags are those the token cache read
    // (never 0); in the store only, slot and flags are 0.
    bool digitalIdSelected = false;
    CK_SLOT_ID digitalIdSlot = 0;
    CK_ULONG digitalIdTokenFlags = 0;
    bool digitalIdWindowsKey = false;

    // What the recycle command needs of the token information.
    bool recycleCounterRead = false;
    unsigned recycleUsed = 0;
    unsigned recycleMax = 0;
    bool informationFilled = false;
    bool userPinLocked = false;
    bool vendorCredentialInitialized = false;
    bool vendorCredentialLocked = false;
    bool tokenInitialized = false;
    bool hasPuk = false;
    bool soPinLocked = false;
    bool modelNotC0 = false;
};

class MenuRules
{
public:
    // Whether the command with this menu id is enabled; ids without a rule are always enabled.
    static bool enabled(int id, const MenuState& state);
    // False for the commands that are always available (their list items keep their own flags).
    static bool hasRule(int id);

    // Rows that can take a digital ID: a token is present and neither of its PINs is locked.
    static bool usableTokenRow(const TokenRowStatus& row);

private:
    static bool recyclable(const MenuState& state);
    // The selected digital ID lives on a token (the token cache knows it), not only in the store.
    static bool digitalIdOnToken(const MenuState& state);
};
