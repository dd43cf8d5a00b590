#include "bench/ui/FirstPaintWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QTreeWidget>
#include <utility>

#include "bench/ui/ProbeReport.h"

FirstPaintWatch::FirstPaintWatch(const ProbeReport& report, std::function<void()> afterPaint)
    : m_report(report), m_afterPaint(std::move(afterPaint))
{
    // Installed on the application before any window exists, so no paint can come first.
    QCoreApplication::instance()->installEventFilter(this);
}

FirstPaintWatch::~FirstPaintWatch()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool FirstPaintWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || !isTokenTreeViewport(watched)) {
        return false;
    }
    // Only the first paint counts; later events pass unlooked-at.
    QCoreApplication::instance()->removeEventFilter(this);
    m_report.stamp("paint");
    if (m_afterPaint) {
        QTimer::singleShot(0, this, m_afterPaint);
    }
    return false;
}

bool FirstPaintWatch::isTokenTreeViewport(const QObject* object)
{
    const auto* tree = qobject_cast<const QTreeWidget*>(object->parent());
    return tree != nullptr && tree->objectName() == QLatin1String("tokensTreeWidget") &&
           tree->viewport() == object;
}
