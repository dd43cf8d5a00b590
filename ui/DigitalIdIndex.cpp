/*
 * Keeps two lookups over the rows: every row by digest, and token rows by slot. rowsOf() merges
 * them for one slot's event, and moved() files a row again under its new slot.
 */
#include "ui/DigitalIdIndex.h"

#include "ui/DigitalIdItem.h"

void DigitalIdIndex::add(DigitalIdItem* row)
{
    const StoreCertificateSummary& id = row->id();
    m_byDigest.insert(id.digest, row);
    if (id.onToken()) {
        m_bySlot[id.slotId].insert(row);
    }
}

QVector<DigitalIdItem*> DigitalIdIndex::rowsOf(std::uint32_t slot, const QVector<QByteArray>& digests) const
{
    // A copy of the slot's set; a row found both by slot and by digest stays once.
    QSet<DigitalIdItem*> rows = m_bySlot.value(slot);
    for (const QByteArray& digest : digests) {
        if (DigitalIdItem* row = m_byDigest.value(digest)) {
            rows.insert(row);
        }
    }
    return QVector<DigitalIdItem*>(rows.cbegin(), rows.cend());
}

void DigitalIdIndex::moved(DigitalIdItem* row, bool wasOnToken, std::uint32_t slot)
{
    if (wasOnToken) {
        const auto before = m_bySlot.find(slot);
        if (before != m_bySlot.end()) {
            before->remove(row);
            // A slot left with no rows is erased, so the hash keeps no empty sets.
            if (before->isEmpty()) {
                m_bySlot.erase(before);
            }
        }
    }
    if (row->id().onToken()) {
        m_bySlot[row->id().slotId].insert(row);
    }
}
