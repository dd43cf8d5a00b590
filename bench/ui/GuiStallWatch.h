#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest time the GUI thread could not serve its event loop: a short timer on that thread
// measures how late each of its ticks comes. Runs between start() and stop().
class GuiStallWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int TickMs = 5;

    GuiStallWatch();

    void start();
    void stop();
    // The longest lateness of a tick since start(), in milliseconds.
    double longestStallMs() const { return m_longestNs / 1e6; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};
