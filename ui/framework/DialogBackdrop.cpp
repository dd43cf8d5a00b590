#include "ui/framework/DialogBackdrop.h"

#include "ui/framework/DialogVeil.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/WindowTranslucency.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace {

// What the veil's colour gives over the colour beneath it.
QColor veiled(const QColor& beneath)
{
    const QColor veil = DialogVeil::colour();
    const auto blend = [&](int over, int under) {
        return (over * veil.alpha() + under * (255 - veil.alpha()) + 127) / 255;
    };
    return QColor(blend(veil.red(), beneath.red()), blend(veil.green(), beneath.green()),
                  blend(veil.blue(), beneath.blue()));
}

} // namespace

DialogBackdrop::DialogBackdrop(QWidget& dialog) : m_dialog(dialog), m_translucent(WindowTranslucency::shown())
{
    if (m_translucent) {
        m_dialog.setAttribute(Qt::WA_TranslucentBackground);
    }
}

void DialogBackdrop::paint(QPainter& painter) const
{
    painter.setPen(Qt::NoPen);
    if (m_translucent) {
        painter.setBrush(DialogVeil::colour());
    } else {
        const QWidget* parent = m_dialog.parentWidget();
        const QWidget* beneath = parent != nullptr ? parent->window() : &m_dialog;
        painter.setBrush(veiled(beneath->palette().color(QPalette::Window)));
    }
    painter.drawRect(0, 0, m_dialog.width(), m_dialog.height());
}

void DialogBackdrop::cutToContent()
{
    if (m_translucent) {
        return;
    }
    QRegion shown;
    for (QObject* child : m_dialog.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow() || widget->isHidden() ||
            dynamic_cast<const DialogVeil*>(widget) != nullptr) {
            continue;
        }
        if (const auto* balloon = dynamic_cast<const QKSUBalloonTip*>(widget)) {
            shown += balloon->outline().translated(balloon->pos());
        } else {
            shown += widget->geometry();
        }
    }
    if (shown.isEmpty()) {
        // An empty mask would show the whole window; a dialog with nothing shown yet shows one pixel.
        shown = QRegion(0, 0, 1, 1);
    }
    if (shown != m_dialog.mask()) {
        m_dialog.setMask(shown);
    }
}
