#pragma once

// The bit set that describes one slot event (QPKCSManager::slotsChanged). At most one of the token
// bits and at most one of the reader bits are set; 0 means nothing the program tells apart changed.
enum SlotEventStatus : int
{
    SlotNoChange = 0x00,
    SlotReaderInserted = 0x01,
    SlotReaderRemoved = 0x02,
    SlotTokenInserted = 0x10,
    SlotTokenRemoved = 0x20,
    // The token was there before and still is (it may have been changed by another program).
    SlotTokenPresent = 0x40,
};
