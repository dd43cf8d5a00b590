#pragma once

#include <QMetaType>

#include <p11-kit/pkcs11.h>

#include "token/SlotEventStatus.h"
#include "token/TokenReading.h"

// One slot event as the token layer handled it: the slot, what changed in it (SlotEventStatus),
// its slot information after the change and, for an inserted or changed token, what was read of
// that token.
struct SlotEvent
{
    CK_SLOT_ID slot = 0;
    int status = SlotNoChange;
    CK_SLOT_INFO slotInfo = {};
    // Set when hasReading().
    TokenReading reading;
    // The program changed the token itself (TokenLayer::expectOwnChange): the event was not
    // published to the listeners of QPKCSManager::slotsChanged.
    bool ownChange = false;

    bool hasReading() const { return (status & (SlotTokenInserted | SlotTokenPresent)) != 0; }
};

Q_DECLARE_METATYPE(SlotEvent)
