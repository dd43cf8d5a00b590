#include "ui/framework/DialogBackdrop.h"

#include "ui/framework/DialogVeil.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/WindowTranslucency.h"

#include <QBackingStore>
#include <QPaintEngine>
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

// Whether `painter` paints the dialog's own window, and not a copy of it (a grab, a render into a
// picture that holds something else).
bool paintsOwnWindow(QPainter& painter, const QWidget& dialog)
{
    QBackingStore* store = dialog.backingStore();
    return store != nullptr && painter.paintEngine() != nullptr &&
           painter.paintEngine()->paintDevice() == store->paintDevice();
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
        // Nothing lies beneath the veil in the dialog's own window: the platform clears a translucent
        // window's store to transparent before each paint, and a store without an alpha channel
        // (a platform that shows no window through another, as the offscreen one) holds only what
        // was painted before. The veil is written as it is there, one fill instead of a blend of
        // every pixel of the window; over a picture that holds something else it is blended.
        if (paintsOwnWindow(painter, m_dialog)) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        }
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
