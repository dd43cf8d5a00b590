/*
 * Finds the authentication object with a given identifier and fills this object's fields from its
 * attributes. GetInfo opens a session for the slot, and GetInfoOnSession works on an existing one.
 * The main facts must all be read in one call, or false is returned. The timeout and the last
 * change date are optional: hasTimeout records whether the timeout was read, and lastChange keeps
 * its earlier value when no date is read.
 */
#include "token/Credentials.h"

#include <cstring>

#include "token/QPKCSManager.h"
#include "token/ScopedSession.h"
#include "vendorabi/VendorP11.h"

using namespace vendorp11;

Credentials::Credentials(QPKCSManager* manager) : manager(manager) {}

bool Credentials::GetInfo(CK_SLOT_ID slot, CK_ULONG credentialId)
{
    ScopedSession session(*manager, slot);
    return session.isOpen() && GetInfoOnSession(session.handle(), credentialId);
}

bool Credentials::GetInfoOnSession(CK_SESSION_HANDLE session, CK_ULONG credentialId)
{
    CK_OBJECT_CLASS objectClass = CKO_AUTH_OBJECT;
    CK_ULONG id = credentialId;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &objectClass, sizeof(objectClass)}, {CKA_AUTH_ID, &id, sizeof(id)}};
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    {
        // The search and its end are one operation on the session.
        const SessionLocks::Guard guard = manager->lockSession(session);
        // The template has two entries: the object class and the identifier.
        if (manager->C_FindObjectsInit(session, search, 2) != CKR_OK) {
            return false;
        }
        CK_ULONG found = 0;
        // Only one handle is asked for, so found is 0 or 1, and zero matches returns false.
        const CK_RV searched = manager->C_FindObjects(session, &object, 1, &found);
        // The search is ended even when C_FindObjects failed, so the session is free for the next
        // search.
        manager->C_FindObjectsFinal(session);
        if (searched != CKR_OK || found != 1) {
            return false;
        }
    }

    CK_ATTRIBUTE facts[] = {
        {CKA_AUTH_FLAG04, &flag04, sizeof(flag04)},
        {CKA_AUTH_FLAG05, &flag05, sizeof(flag05)},
        {CKA_AUTH_COUNT_LOW, &countLow, sizeof(countLow)},
        {CKA_AUTH_FINAL_TRY, &finalTry, sizeof(finalTry)},
        {CKA_AUTH_LOCKED, &locked, sizeof(locked)},
        {CKA_AUTH_TO_BE_CHANGED, &toBeChanged, sizeof(toBeChanged)},
        {CKA_AUTH_FLAG0E, &flag0E, sizeof(flag0E)},
        {CKA_AUTH_INITIALIZED, &initialized, sizeof(initialized)},
        {CKA_AUTH_VALUE12, &value12, sizeof(value12)},
        {CKA_MAX_TRY, &maxTries, sizeof(maxTries)},
        {CKA_TRIES_REMAINING, &triesRemaining, sizeof(triesRemaining)},
    };
    // Any attribute that is missing or does not fit its field fails the whole call, and false is
    // returned.
    if (manager->getAttributeTemplate(session, object, facts, sizeof(facts) / sizeof(facts[0])) != CKR_OK) {
        return false;
    }

    CK_ATTRIBUTE unused[] = {{CKA_AUTH_VALUE1A, &value1A, sizeof(value1A)},
                             {CKA_AUTH_VALUE1B, &value1B, sizeof(value1B)}};
    manager->getAttributeTemplate(session, object, unused, 2);

    CK_ATTRIBUTE timeout = {CKA_AUTH_TIMEOUT, &authTimeout, sizeof(authTimeout)};
    // A module without a timeout attribute does not fail the call; hasTimeout is simply false.
    hasTimeout = manager->getAttributeTemplate(session, object, &timeout, 1) == CKR_OK;

    CK_ATTRIBUTE lastChangeLength = {CKA_AUTH_LAST_CHANGE, nullptr, 0};
    // The length is asked for first, and the date is read only when it is exactly one CK_DATE (8
    // bytes), so a value of another size is never written into date.
    if (manager->getAttributeTemplate(session, object, &lastChangeLength, 1) == CKR_OK &&
        lastChangeLength.ulValueLen == sizeof(CK_DATE)) {
        CK_DATE date = {};
        CK_ATTRIBUTE value = {CKA_AUTH_LAST_CHANGE, &date, sizeof(date)};
        if (manager->getAttributeTemplate(session, object, &value, 1) == CKR_OK) {
            lastChange = date;
        }
    }
    return true;
}
