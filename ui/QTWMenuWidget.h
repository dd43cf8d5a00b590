#pragma once

#include <QIcon>
#include <QListWidget>

// The menu list of the main window: a bullet before every command, full while the pointer is over
// it or while it is the command of the page shown, empty otherwise.
class QTWMenuWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit QTWMenuWidget(QWidget* parent);

    // Forgets the hovered and the selected item, then empties the list.
    void resetItems();
    // The command of the page shown; null clears the mark.
    void setSelectedItem(QListWidgetItem* item);

    // The theme's bullets are loaded by the constructor; a caller may replace them.
    void setBullets(const QIcon& empty, const QIcon& full);
    const QIcon& emptyBullet() const { return m_emptyBullet; }
    const QIcon& fullBullet() const { return m_fullBullet; }

public slots:
    void itemEntered(QListWidgetItem* item);

protected:
    void leaveEvent(QEvent* event) override;

private:
    QListWidgetItem* m_hoveredItem = nullptr;
    QListWidgetItem* m_selectedItem = nullptr;
    QIcon m_emptyBullet;
    QIcon m_fullBullet;
};
