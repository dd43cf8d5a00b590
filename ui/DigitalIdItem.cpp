/*
 * Answers the tree for one certificate row from the summary it holds: text by column, a tooltip
 * from the same text, an icon chosen by location and key, and red for soon-expiring certificates.
 * takePlace() updates the place, then the icon and the view.
 */
#include "ui/DigitalIdItem.h"

#include <QBrush>
#include <QTextDocument>

const char* const DigitalIdItem::Icons::Names[4] = {
    "icons/icon_certificate_computer.png",
    "icons/icon_certificate_token.png",
    "icons/icon_digital_id_computer.png",
    "icons/icon_digital_id_token.png",
};

const QIcon& DigitalIdItem::Icons::of(const StoreCertificateSummary& id) const
{
    // The key decides the kind of icon, and the token decides where it lives.
    if (id.hasCapiPrivateKey) {
        return id.onToken() ? tokenDigitalId : computerDigitalId;
    }
    return id.onToken() ? tokenCertificate : computerCertificate;
}

// Red is fixed when the row is made: 30 days left is red, 31 is not.
DigitalIdItem::DigitalIdItem(StoreCertificateSummary id, const Icons& icons)
    : QTreeWidgetItem(Type), m_id(std::move(id)), m_icon(icons.of(m_id)), m_red(m_id.daysToExpire <= RedDays)
{
    // Said once here, the tree's layout of each row stops at the flags: asked whether a row has or
    // may show children, it would otherwise look into the row's private data and the model's
    // persistent indexes, for every row of the list at every layout.
    setFlags(flags() | Qt::ItemNeverHasChildren);
}

DigitalIdItem* DigitalIdItem::of(QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == Type ? static_cast<DigitalIdItem*>(item) : nullptr;
}

const DigitalIdItem* DigitalIdItem::of(const QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == Type ? static_cast<const DigitalIdItem*>(item) : nullptr;
}

bool DigitalIdItem::takePlace(const QSystemCertificate* cached, const Icons& icons)
{
    if (!m_id.takePlace(cached)) {
        return false;
    }
    m_icon = icons.of(m_id);
    // Tells the tree the row's data changed, so the view shows the new icon and texts.
    emitDataChanged();
    return true;
}

QString DigitalIdItem::text(int column) const
{
    switch (column) {
    case 0:
        return m_id.issuedTo;
    case 1:
        return m_id.issuedBy;
    case 2:
        return m_id.expiration;
    case 3:
        return m_id.label;
    case 4:
        return m_id.tokenLabel;
    default:
        return {};
    }
}

QVariant DigitalIdItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return text(column);
    case Qt::ToolTipRole: {
        const QString whole = text(column);
        // Converted as plain text, so names holding markup show as written; an empty cell gets no
        // tooltip.
        return whole.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(whole, Qt::WhiteSpaceNormal));
    }
    case Qt::DecorationRole:
        return column == 0 ? QVariant(m_icon) : QVariant();
    case Qt::ForegroundRole: {
        // Only columns 0 to 4 carry text, so only they turn red.
        if (!m_red || column < 0 || column > 4) {
            return QVariant();
        }
        static const QBrush red(Qt::red);
        return red;
    }
    default:
        return QTreeWidgetItem::data(column, role);
    }
}
