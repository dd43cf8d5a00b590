/*
 * Keeps the list's bullets in step with the pointer and the page shown. itemEntered fills the
 * hovered bullet and empties the previous one, leaveEvent empties the last hovered one, and
 * setSelectedItem moves the selection's full bullet. The two item pointers are the shared state.
 * resetItems nulls them before clear() deletes the items, so neither is left dangling.
 */
#include "ui/QTWMenuWidget.h"

#include "foundation/Folders.h"
#include "ui/framework/ThemePicture.h"

#include <QPixmap>

QTWMenuWidget::QTWMenuWidget(QWidget* parent)
    : QListWidget(parent),
      m_emptyBullet(ThemePicture::pixmap(QStringLiteral("common/icon_bullet_empty.png"))),
      m_fullBullet(ThemePicture::pixmap(QStringLiteral("common/icon_bullet_full.png")))
{
    // itemEntered fires only with mouse tracking unless a button is held.
    setMouseTracking(true);
    connect(this, &QListWidget::itemEntered, this, &QTWMenuWidget::itemEntered);
}

void QTWMenuWidget::setBullets(const QIcon& empty, const QIcon& full)
{
    m_emptyBullet = empty;
    m_fullBullet = full;
}

void QTWMenuWidget::resetItems()
{
    m_hoveredItem = nullptr;
    m_selectedItem = nullptr;
    clear();
}

void QTWMenuWidget::setSelectedItem(QListWidgetItem* item)
{
    if (m_selectedItem != nullptr) {
        m_selectedItem->setIcon(m_emptyBullet);
    }
    m_selectedItem = item;
    if (m_selectedItem != nullptr) {
        m_selectedItem->setIcon(m_fullBullet);
    }
}

void QTWMenuWidget::itemEntered(QListWidgetItem* item)
{
    // The selected item's bullet stays full when the pointer moves off it onto another item.
    if (m_hoveredItem != nullptr && m_hoveredItem != m_selectedItem) {
        m_hoveredItem->setIcon(m_emptyBullet);
    }
    if (item != nullptr) {
        item->setIcon(m_fullBullet);
    }
    m_hoveredItem = item;
}

void QTWMenuWidget::leaveEvent(QEvent* event)
{
    // The hovered pointer is kept after leaving; a later itemEntered only empties its bullet
    // again.
    if (m_hoveredItem != nullptr && m_hoveredItem != m_selectedItem) {
        m_hoveredItem->setIcon(m_emptyBullet);
    }
    QListWidget::leaveEvent(event);
}
