/*
 * Table-driven tests of MenuRules::enabled and MenuRules::usableTokenRow. Each Row names a case,
 * edits a MenuState, and lists the command ids to check and which of those must come out enabled.
 * The row helper turns one flags word into the TokenRowStatus of a token tree row. recyclableState
 * builds a state in which the recycle command, id 4, is enabled, and each recycle row changes one
 * or two of its conditions.
 */
#include "ui/MenuRules.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

constexpr CK_ULONG Init = CKF_TOKEN_INITIALIZED;
constexpr CK_ULONG UserLocked = CKF_USER_PIN_LOCKED;
constexpr CK_ULONG SoLocked = CKF_SO_PIN_LOCKED;
// A high bit that is not passed on as a token flag; row strips it and turns it into the
// model-ends-in-"C0" argument.
constexpr CK_ULONG C0 = 0x80000000;
constexpr CK_ULONG NoToken = 0xFFFFFFFF;

// A row's status written as the token tree's flags word: NoToken for no token, 0 for a token still
// to be read, else the token flags with C0 for a model ending in "C0".
TokenRowStatus row(CK_ULONG word)
{
    // All bits set stands for a row without a token: a default-constructed status.
    if (word == NoToken) {
        return TokenRowStatus();
    }
    // Zero gives a token still to be read; any other word is read with C0 removed, so row(Init |
    // C0) is read(CKF_TOKEN_INITIALIZED, true).
    return word == 0 ? TokenRowStatus::toBeRead() : TokenRowStatus::read(word & ~C0, (word & C0) != 0);
}

// A recyclable token: every condition of the recycle command holds.
MenuState recyclableState()
{
    // Counter read with 1 of 5 recycles used, information filled, user PIN locked, token
    // initialised and a model not ending in "C0"; the rows below show that 4 of 5 used already
    // turns the command off.
    MenuState s;
    s.token = row(Init | UserLocked);
    s.recycleCounterRead = true;
    s.recycleUsed = 1;
    s.recycleMax = 5;
    s.informationFilled = true;
    s.userPinLocked = true;
    s.tokenInitialized = true;
    s.modelNotC0 = true;
    return s;
}

struct Row
{
    std::string name;
    std::function<void(MenuState&)> setUp;
    std::set<int> checkedIds;
    // Ids checked but not listed here must come out disabled; ids outside checkedIds are not
    // looked at.
    std::set<int> enabledIds; // of checkedIds
};

// Token commands, object commands and digital ID commands; ids 15 to 18 and 30 are checked on
// their own as commands without a rule.
const std::set<int> TokenIds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::set<int> ObjectIds = {19, 20, 21, 22, 23, 24, 25, 26, 27};
const std::set<int> DigitalIdIds = {10, 11, 12, 13, 14};

TEST(MenuRules, StateInEnabledCommandsOut)
{
    // "user PIN locked" also checks id 4, but its name does not start with "recycl", so it starts
    // from a default state, in which recycling is off.
    const Row rows[] = {
        {"no token row selected", [](MenuState&) {}, TokenIds, {}},
        {"unrecognised token", [](MenuState& s) { s.token = row(0); }, TokenIds, {8}},
        {"blank token", [](MenuState& s) { s.token = row(CKF_LOGIN_REQUIRED); }, TokenIds, {2, 6, 8}},
        {"initialised token", [](MenuState& s) { s.token = row(Init); }, TokenIds, {0, 1, 3, 5, 6, 7, 8, 9}},
        {"initialised model C0",
         [](MenuState& s) { s.token = row(Init | C0); },
         TokenIds,
         {0, 1, 2, 5, 6, 7, 8, 9}},
        {"user PIN locked",
         [](MenuState& s) { s.token = row(Init | UserLocked); },
         TokenIds,
         {0, 1, 3, 6, 7, 8}},
        {"SO PIN locked",
         [](MenuState& s) { s.token = row(Init | SoLocked); },
         TokenIds,
         {0, 1, 5, 6, 7, 8, 9}},
        {"PIN blocked per token information",
         [](MenuState& s) {
             // The pin-blocked flag disables command 7 even on an initialised token with no PIN
             // flag set.
             s.token = row(Init);
             s.pinBlocked = true;
         },
         {7},
         {}},
        {"token with a generator is not queried",
         [](MenuState& s) { s.token = row(Init | CKF_RNG); },
         {8},
         {}},
        {"user PIN locked: object commands",
         [](MenuState& s) {
             s.token = row(Init | UserLocked);
             s.objectClass = CKO_CERTIFICATE;
         },
         ObjectIds,
         {24, 25}},
        {"certificate selected on a ready token",
         [](MenuState& s) {
             s.token = row(Init);
             s.objectClass = CKO_CERTIFICATE;
             s.certificateType = CKC_X_509;
         },
         ObjectIds, ObjectIds},
        {"private key selected, private objects shown",
         [](MenuState& s) {
             s.token = row(Init);
             s.objectClass = CKO_PRIVATE_KEY;
             s.privateObjectsShown = true;
         },
         ObjectIds,
         {20, 21, 22, 23, 27}},
        {"attribute certificate is not registered",
         [](MenuState& s) {
             s.token = row(Init);
             s.objectClass = CKO_CERTIFICATE;
             s.certificateType = CKC_X_509_ATTR_CERT;
         },
         {26},
         {}},
        {"no digital ID selected", [](MenuState& s) { s.token = row(Init); }, DigitalIdIds, {}},
        {"digital ID only in the store, a usable token",
         [](MenuState& s) {
             s.token = row(Init);
             s.digitalIdSelected = true;
             s.usableTokenRows = 1;
             s.digitalIdWindowsKey = true;
         },
         DigitalIdIds,
         {10, 11, 13, 14}},
        {"digital ID only in the store without its key, a usable token",
         [](MenuState& s) {
             s.token = row(Init);
             s.digitalIdSelected = true;
             s.usableTokenRows = 1;
         },
         DigitalIdIds,
         {10, 11, 13}},
        {"digital ID in the store, no usable token",
         [](MenuState& s) {
             s.token = row(Init);
             s.digitalIdSelected = true;
         },
         DigitalIdIds,
         {10, 13}},
        {"digital ID on a token",
         [](MenuState& s) {
             s.token = row(Init);
             s.digitalIdSelected = true;
             s.digitalIdSlot = 3;
             s.usableTokenRows = 1;
         },
         DigitalIdIds,
         {10, 12, 13}},
        {"digital ID on the token of the first slot, slot 0",
         [](MenuState& s) {
             s.token = row(Init);
             s.digitalIdSelected = true;
             s.digitalIdSlot = 0;
             s.digitalIdTokenFlags = Init;
             s.usableTokenRows = 1;
         },
         DigitalIdIds,
         {10, 12, 13}},
        {"digital ID on a locked token",
         [](MenuState& s) {
             // No token row is selected here; only the digital ID's own token flags show the lock.
             s.digitalIdSelected = true;
             s.digitalIdSlot = 3;
             s.digitalIdTokenFlags = Init | UserLocked;
         },
         {12},
         {}},
        {"commands without a rule", [](MenuState&) {}, {15, 16, 17, 18, 30}, {15, 16, 17, 18, 30}},
        {"recyclable token", [](MenuState&) {}, {4}, {4}},
        {"recycle: counter unread", [](MenuState& s) { s.recycleCounterRead = false; }, {4}, {}},
        {"recycle: information not filled", [](MenuState& s) { s.informationFilled = false; }, {4}, {}},
        {"recycle: user PIN not locked", [](MenuState& s) { s.userPinLocked = false; }, {4}, {}},
        {"recycle: usable vendor credential",
         [](MenuState& s) { s.vendorCredentialInitialized = true; },
         {4},
         {}},
        {"recycle: locked vendor credential",
         [](MenuState& s) {
             s.vendorCredentialInitialized = true;
             s.vendorCredentialLocked = true;
         },
         {4},
         {4}},
        {"recycle: PUK still usable", [](MenuState& s) { s.hasPuk = true; }, {4}, {}},
        {"recycle: PUK locked too",
         [](MenuState& s) {
             s.hasPuk = true;
             s.soPinLocked = true;
         },
         {4},
         {4}},
        {"recycle: counter one below its limit",
         [](MenuState& s) {
             s.recycleUsed = 4;
             s.recycleMax = 5;
         },
         {4},
         {}},
        {"recycle: counter exhausted but model C0",
         [](MenuState& s) {
             s.recycleUsed = 5;
             s.modelNotC0 = false;
         },
         {4},
         {4}},
        {"recycle: counter exhausted but token blank",
         [](MenuState& s) {
             s.recycleUsed = 5;
             s.tokenInitialized = false;
         },
         {4},
         {4}},
        {"recycle: limit 0 does not wrap",
         [](MenuState& s) {
             // A limit of 0 with nothing used must still leave the command off, as an exhausted
             // counter does.
             s.recycleUsed = 0;
             s.recycleMax = 0;
         },
         {4},
         {}},
        {"recycle: unknown token", [](MenuState& s) { s.token = row(0); }, {4}, {}},
    };
    for (const Row& row : rows) {
        // rfind at position 0 is a prefix test, so only rows that check id 4 and are named
        // "recycl…" start from recyclableState; "recyclable token" has an empty setUp and so
        // checks the base state itself.
        MenuState state = row.checkedIds.count(4) != 0 && row.name.rfind("recycl", 0) == 0 ? recyclableState()
                                                                                           : MenuState();
        row.setUp(state);
        std::set<int> enabled;
        // Every checked id is evaluated and the whole set is compared, so an id enabled when it
        // should not be and one disabled when it should not be both fail, reported under the row's
        // name.
        for (const int id : row.checkedIds) {
            if (MenuRules::enabled(id, state)) {
                enabled.insert(id);
            }
        }
        EXPECT_EQ(enabled, row.enabledIds) << row.name;
    }
}

TEST(MenuRules, UsableTokenRows)
{
    // A row without a token is not usable, a token still to be read is, an initialised one is, and
    // a lock on either the user PIN or the SO PIN makes it unusable.
    EXPECT_FALSE(MenuRules::usableTokenRow(row(NoToken)));
    EXPECT_TRUE(MenuRules::usableTokenRow(row(0)));
    EXPECT_TRUE(MenuRules::usableTokenRow(row(Init)));
    EXPECT_FALSE(MenuRules::usableTokenRow(row(Init | UserLocked)));
    EXPECT_FALSE(MenuRules::usableTokenRow(row(Init | SoLocked)));
}

} // namespace
