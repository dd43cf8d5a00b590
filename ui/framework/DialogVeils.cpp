#include "ui/framework/DialogVeils.h"

#include "ui/framework/DialogVeil.h"

#include <utility>

DialogVeils::~DialogVeils()
{
    lift();
}

void DialogVeils::lay(const QVector<QWidget*>& windows)
{
    lift();
    for (QWidget* window : windows) {
        auto* veil = new DialogVeil(window);
        veil->raise();
        veil->show();
        m_veils.append(veil);
    }
}

void DialogVeils::lift()
{
    for (const QPointer<DialogVeil>& veil : std::exchange(m_veils, {})) {
        if (veil) {
            // A child of another window, which may be painting: it goes with that window's events.
            veil->hide();
            veil->deleteLater();
        }
    }
}
