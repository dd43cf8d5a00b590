#pragma once

#include <QRectF>
#include <QWidget>

// The turning spinner of the wait dialog: twelve fading dots, advanced by 30 degrees every 100 ms.
class QWaitingCircle : public QWidget
{
    Q_OBJECT

public:
    // What one paint draws for a widget whose smaller side is `side` pixels.
    struct Geometry
    {
        int outer = 0;
        int inner = 0;
        int c = 0;
        int dot = 0;
        int diameter = 0;
        QRectF dotRect; // relative to the centre, before the rotation
    };
    static Geometry geometryFor(int side);

    explicit QWaitingCircle(QWidget* parent);

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

    int angle() const { return m_angle; }
    bool isSpinning() const { return m_timerId != -1; }

public slots:
    // A second call leaves the running timer alone.
    void start();
    // A closed wait dialog stops turning rather than waking the GUI thread ten times a second.
    void stop();

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_angle = 0;
    int m_timerId = -1;
};
