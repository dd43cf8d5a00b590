/*
 * A child that covers its window. It stays hidden until shown, and it follows every Resize of the
 * window through the event filter.
 */
#include "ui/framework/DialogVeil.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

DialogVeil::DialogVeil(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("dialogVeil"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing is cleared beneath it, so the translucent fill blends over the window's content.
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

bool DialogVeil::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void DialogVeil::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), colour());
}
