#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QVector>

#include <cstdint>

class DigitalIdItem;

// Which row of the Digital IDs list shows which certificate, and which rows show each token's
// certificates: a token's event finds the rows it may change among that token's certificates,
// whatever the length of the list. Made off the GUI thread together with the rows, and freed off it
// with them.
class DigitalIdIndex
{
public:
    // A row as it was made: by its digest and, when a token holds it, by its slot.
    void add(DigitalIdItem* row);

    // The rows whose place may change when the slot's certificates change: the rows that show the
    // slot now and the rows of the certificates with those digests (the slot's certificates now),
    // each once.
    QVector<DigitalIdItem*> rowsOf(std::uint32_t slot, const QVector<QByteArray>& digests) const;

    // After the row took another place: it was on the token in `slot` (when `wasOnToken`).
    void moved(DigitalIdItem* row, bool wasOnToken, std::uint32_t slot);

private:
    QHash<QByteArray, DigitalIdItem*> m_byDigest;
    QHash<std::uint32_t, QSet<DigitalIdItem*>> m_bySlot;
};
