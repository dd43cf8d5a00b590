#pragma once

#include <QObject>
#include <functional>

class ProbeReport;

// Stamps "paint" on the probe report when the token tree (the QTreeWidget named
// "tokensTreeWidget") is painted for the first time: the moment its window is on screen. Then,
// once that paint is over, it runs the given action, if any.
class FirstPaintWatch : public QObject
{
    Q_OBJECT

public:
    explicit FirstPaintWatch(const ProbeReport& report, std::function<void()> afterPaint = {});
    ~FirstPaintWatch() override;

    FirstPaintWatch(const FirstPaintWatch&) = delete;
    FirstPaintWatch& operator=(const FirstPaintWatch&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isTokenTreeViewport(const QObject* object);

    const ProbeReport& m_report;
    std::function<void()> m_afterPaint;
};
