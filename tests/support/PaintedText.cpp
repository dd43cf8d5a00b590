/*
 * Renders a widget into a paint device whose engine records each text item drawn and its
 * rectangle, so tests can see which text actually lands where. cellsNotShownWhole() uses that
 * record for each cell of a tree view's top-level rows. For each cell, it scrolls the cell into
 * view, renders the whole tree again, gathers the runs whose centre falls in the cell, and
 * compares their characters with the model's display text.
 */
#include "tests/support/PaintedText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <QTransform>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

namespace KeysteadTest {

namespace {

// Keeps every text item drawn on it, each mapped by the painter's transform at the time; draws
// nothing else.
class TextRecordingEngine : public QPaintEngine
{
public:
    // Runs are appended to the caller's vector, which must outlive the engine.
    explicit TextRecordingEngine(std::vector<PaintedRun>* runs) : QPaintEngine(AllFeatures), m_runs(runs) {}

    bool begin(QPaintDevice* /*device*/) override { return true; }
    bool end() override { return true; }
    // Only the transform is tracked; other state changes do not affect what is recorded.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyTransform) {
            m_transform = state.transform();
        }
    }
    void drawPixmap(const QRectF& /*r*/, const QPixmap& /*pm*/, const QRectF& /*sr*/) override {}
    void drawPolygon(const QPointF* /*points*/, int /*count*/, PolygonDrawMode /*mode*/) override {}
    void drawPath(const QPainterPath& /*path*/) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The item is drawn at its baseline point p, so its box spans the ascent above p and the
        // descent below it. Example: p (10, 20), ascent 12, descent 3 and width 40 give a box at
        // (10, 8) of size 40×15. A painter translated by (5, 0) records it at (15, 8).
        const QRectF rect(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        m_runs->push_back({item.text(), m_transform.mapRect(rect)});
    }
    Type type() const override { return User; }

private:
    std::vector<PaintedRun>* m_runs;
    QTransform m_transform;
};

class TextRecordingDevice : public QPaintDevice
{
public:
    TextRecordingDevice(QSize size, std::vector<PaintedRun>* runs) : m_size(size), m_engine(runs) {}
    // m_engine is mutable because this getter is const.
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // A fixed DPI, so fonts resolve the same way whatever screen the tests run with.
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        case PdmNumColors:
            return 0x7fffffff;
        default:
            return 0;
        }
    }

private:
    QSize m_size;
    mutable TextRecordingEngine m_engine;
};

// The characters of a text, in order, without the blanks and zero-width spaces where it may break.
QString inkOf(const QString& text)
{
    QString ink;
    for (const QChar c : text) {
        // U+200B is the zero-width space.
        if (!c.isSpace() && c != QChar(0x200B)) {
            ink += c;
        }
    }
    // Sorted, so the comparison ignores the order the runs were painted in and only checks whether
    // the same characters appear.
    std::sort(ink.begin(), ink.end());
    return ink;
}

} // namespace

std::vector<PaintedRun> paintedText(QWidget& widget)
{
    std::vector<PaintedRun> runs;
    // Sized like the widget, so render() covers all of it; runs come out in the widget's
    // coordinates.
    TextRecordingDevice device(widget.size(), &runs);
    widget.render(&device);
    return runs;
}

QStringList cellsNotShownWhole(QTreeView& tree)
{
    QStringList problems;
    const QAbstractItemModel* model = tree.model();
    QWidget* viewport = tree.viewport();
    // The viewport's rectangle in the tree's coordinates, which is where the recorded runs lie.
    const QRectF list(viewport->geometry());
    // rowCount() without a parent counts only top-level rows.
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data(Qt::DisplayRole).toString();
            // Each cell is scrolled into view and the tree is rendered again, so a tree with R
            // rows and C columns is rendered R×C times.
            tree.scrollTo(index);
            // visualRect() is in viewport coordinates; shifting it by the viewport's position puts
            // it in the same coordinates as the runs.
            const QRectF cell(tree.visualRect(index).translated(viewport->pos()));
            QString painted;
            QString beyond;
            for (const PaintedRun& run : paintedText(tree)) {
                // A run belongs to the cell whose rectangle holds its centre.
                if (!cell.contains(run.rect.center())) {
                    continue;
                }
                painted += run.text;
                // A run may reach up to one pixel past either edge of the list without being
                // reported.
                if (run.rect.left() < list.left() - 1 || run.rect.right() > list.right() + 1) {
                    beyond += QStringLiteral(" [%1 at %2..%3, the list %4..%5]")
                                  .arg(run.text)
                                  .arg(run.rect.left())
                                  .arg(run.rect.right())
                                  .arg(list.left())
                                  .arg(list.right());
                }
            }
            // A cell is reported when its painted characters differ from its display text, such as
            // an ellipsis in place of letters, or when any of its runs crossed the list's edges.
            if (inkOf(painted) != inkOf(text) || !beyond.isEmpty()) {
                problems << QStringLiteral("row %1, column %2: \"%3\" painted as \"%4\"%5")
                                .arg(row)
                                .arg(column)
                                .arg(text, painted, beyond);
            }
        }
    }
    return problems;
}

} // namespace KeysteadTest
