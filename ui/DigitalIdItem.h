#pragma once

#include <QIcon>
#include <QTreeWidgetItem>

#include "crypto/StoreCertificateSummary.h"

class QSystemCertificate;

// A row of the Digital IDs list: what the list shows of one certificate, its icon and whether it is
// about to expire. The row answers the tree from these instead of keeping a copy of each text in
// the item's data. Out of a tree a row is plain data: the rows are made by the thread that reads
// the stores and freed by the one that reads them next, never on the GUI thread.
//
// Each text shows whole in its tooltip, since the columns share the list's width and a long one is
// elided; the tooltip is made when asked for, as plain text whatever the certificate's names hold.
class DigitalIdItem : public QTreeWidgetItem
{
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    // Rows of certificates with this many days left or fewer are red.
    static constexpr int RedDays = 30;

    // The icons of the rows, made on the GUI thread and shared by every row: where the certificate
    // lives (a token or this computer) and whether a key is usable with it.
    struct Icons
    {
        QIcon computerCertificate;
        QIcon tokenCertificate;
        QIcon computerDigitalId;
        QIcon tokenDigitalId;

        const QIcon& of(const StoreCertificateSummary& id) const;
        // The files of the four, in the order of the members.
        static const char* const Names[4];
    };

    DigitalIdItem(StoreCertificateSummary id, const Icons& icons);

    // The row's item, or null for an item of another kind.
    static DigitalIdItem* of(QTreeWidgetItem* item);
    static const DigitalIdItem* of(const QTreeWidgetItem* item);

    const StoreCertificateSummary& id() const { return m_id; }

    // Takes the place the token-certificate cache gives the certificate now (null: no token holds
    // it) and shows it. True when the row changed.
    bool takePlace(const QSystemCertificate* cached, const Icons& icons);

    QVariant data(int column, int role) const override;

private:
    QString text(int column) const;

    StoreCertificateSummary m_id;
    QIcon m_icon;
    bool m_red;
};
