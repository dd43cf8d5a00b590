// Draws the images of keystead's default theme. The images are committed under
// resources/defaulttheme, so the program's build never needs this tool; run
// scripts/generate-theme.sh after changing a drawing.
//
// Every image is drawn once for left-to-right layouts. Images whose meaning follows the reading
// direction (arrows, progress, rows that hang below a certificate) are mirrored for "rtl/"; the
// others are copied unchanged, so both folders always hold the same file names.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// The default theme's colours (common/theme.ini), so images and style sheet agree.
const QColor PrimaryVeryLight("#54a1b1");
const QColor PrimaryLight("#47919E");
const QColor PrimaryMedium("#09798F");
const QColor PrimaryDark("#075e71");
const QColor Alarm("#b13c35");
const QColor SecondaryVeryLight("#dbdee3");
const QColor SecondaryLight("#9CA0A5");
const QColor SecondaryMedium("#666666");
const QColor White(Qt::white);
// Alarm marks blocked tokens and the wrong-field icon, Good the operational token mark and the
// correct-field icon, and Attention the uninitialised mark and the browser icon's title-bar dots.
const QColor Good("#2e8b57");
const QColor Attention("#d98b1c");

// Set once in main from the command line before any drawing; every saved path is joined to it.
// written counts only files that were actually saved, for the summary line at the end.
QString outputRoot;
int written = 0;

using Painter = std::function<void(QPainter&)>;

// Each image starts fully transparent, so whatever a painter leaves untouched, or clears on
// purpose, stays see-through in the PNG. The painter is ended before the image is returned, so no
// painter is still attached when the image is copied, mirrored or saved.
QImage render(int width, int height, const Painter& paint)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paint(painter);
    painter.end();
    return image;
}

// Missing folders such as ltr/icons are created first. The premultiplied canvas is converted to
// straight ARGB32 for the PNG writer, with 9 passed as the quality argument.
void save(const QString& relativePath, const QImage& image)
{
    const QString path = outputRoot + "/" + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 9)) {
        // A failed write prints the path and stops the whole run with status 1, so the summary
        // line is never printed after a partial write.
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++written;
}

// Images that look the same in both reading directions go once under common/, with no ltr or rtl
// copy.
void saveCommon(const QString& name, int width, int height, const Painter& paint)
{
    save("common/" + name, render(width, height, paint));
}

// Writes ltr/<name> and rtl/<name>; the rtl image is the mirror when `directional`.
void saveBoth(const QString& name, int width, int height, bool directional, const Painter& paint)
{
    // Drawn once, so the ltr and rtl files can differ only by the mirror; mirrored(true, false)
    // flips left to right and leaves the vertical axis alone.
    const QImage image = render(width, height, paint);
    save("ltr/" + name, image);
    save("rtl/" + name, directional ? image.mirrored(true, false) : image);
}

QPen pen(const QColor& colour, qreal width)
{
    // Round caps and joins make short strokes at icon sizes end in rounded tips instead of square
    // stubs.
    QPen p(colour, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Glyphs. Each draws into the square `r` in one colour, so the same shape serves the tree rows
// (small, dark or white when selected) and the section buttons (large, white or dark).

void tokenGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // Every glyph is laid out on a 12-unit grid: u is a twelfth of the square's width, so a 12 px
    // tree square gives u = 1 px and a 32 px section-button square gives u ≈ 2.67 px. Only the
    // width is read, so the rectangle is taken to be square.
    const qreal u = r.width() / 12.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // body with a key ring hole, then the connector
    QPainterPath body;
    body.addRoundedRect(QRectF(r.left() + 1.5 * u, r.top() + 3 * u, 7 * u, 6 * u), 1.6 * u, 1.6 * u);
    QPainterPath hole;
    hole.addEllipse(QPointF(r.left() + 3.3 * u, r.top() + 6 * u), 0.9 * u, 0.9 * u);
    // The hole is subtracted from the path instead of painted over, so it is real transparency and
    // shows whatever lies behind the icon.
    p.drawPath(body.subtracted(hole));
    QPainterPath plug;
    plug.addRect(QRectF(r.left() + 8.5 * u, r.top() + 4.2 * u, 3 * u, 3.6 * u));
    QPainterPath contacts;
    contacts.addRect(QRectF(r.left() + 9.6 * u, r.top() + 4.9 * u, 0.9 * u, 0.8 * u));
    contacts.addRect(QRectF(r.left() + 9.6 * u, r.top() + 6.3 * u, 0.9 * u, 0.8 * u));
    // The contacts are cut out of the connector the same way, leaving two transparent windows in
    // it.
    p.drawPath(plug.subtracted(contacts));
}

void documentOutline(QPainter& p, const QRectF& r, const QColor& c, bool filled)
{
    // A page outline whose top-right corner is cut diagonally from (7.5, 0.8) to (10, 3.3) units;
    // callers draw their own marks inside it.
    const qreal u = r.width() / 12.0;
    QPainterPath doc;
    doc.moveTo(r.left() + 2 * u, r.top() + 0.8 * u);
    doc.lineTo(r.left() + 7.5 * u, r.top() + 0.8 * u);
    doc.lineTo(r.left() + 10 * u, r.top() + 3.3 * u);
    doc.lineTo(r.left() + 10 * u, r.top() + 11.2 * u);
    doc.lineTo(r.left() + 2 * u, r.top() + 11.2 * u);
    doc.closeSubpath();
    // The stroke never drops below 1 px: in a 9 px square u is 0.75, yet the outline is still
    // drawn 1 px wide.
    p.setPen(pen(c, qMax(1.0, 1.0 * u)));
    p.setBrush(filled ? QBrush(c) : Qt::NoBrush);
    p.drawPath(doc);
}

void certificateGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // A framed certificate with two text lines of different length, then a filled seal in the
    // lower right.
    const qreal u = r.width() / 12.0;
    p.setPen(pen(c, qMax(1.0, 1.0 * u)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + 0.8 * u, r.top() + 1.5 * u, 10.4 * u, 7.5 * u), 0.8 * u, 0.8 * u);
    p.drawLine(QPointF(r.left() + 2.6 * u, r.top() + 3.8 * u),
               QPointF(r.left() + 7.5 * u, r.top() + 3.8 * u));
    p.drawLine(QPointF(r.left() + 2.6 * u, r.top() + 6 * u), QPointF(r.left() + 5.5 * u, r.top() + 6 * u));
    // seal with ribbon
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QPointF seal(r.left() + 8.6 * u, r.top() + 8.2 * u);
    QPainterPath ribbon;
    ribbon.moveTo(seal + QPointF(-1.4 * u, 0));
    ribbon.lineTo(seal + QPointF(-1.6 * u, 3.6 * u));
    ribbon.lineTo(seal + QPointF(0, 2.7 * u));
    ribbon.lineTo(seal + QPointF(1.6 * u, 3.6 * u));
    ribbon.lineTo(seal + QPointF(1.4 * u, 0));
    // The ribbon is drawn before the disc so the disc covers the ribbon's upper end; the seal
    // reaches below the frame.
    p.drawPath(ribbon);
    p.drawEllipse(seal, 2.0 * u, 2.0 * u);
}

void attributeCertificateGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // The shared page outline with a closed tag and a filled dot at its eyelet, drawn with a
    // slightly thinner pen than the page.
    const qreal u = r.width() / 12.0;
    documentOutline(p, r, c, false);
    p.setPen(pen(c, qMax(1.0, 0.9 * u)));
    // a tag: attributes rather than a key
    QPainterPath tag;
    tag.moveTo(r.left() + 3.6 * u, r.top() + 5 * u);
    tag.lineTo(r.left() + 6.8 * u, r.top() + 5 * u);
    tag.lineTo(r.left() + 8.4 * u, r.top() + 6.8 * u);
    tag.lineTo(r.left() + 6.8 * u, r.top() + 8.6 * u);
    tag.lineTo(r.left() + 3.6 * u, r.top() + 8.6 * u);
    tag.closeSubpath();
    p.setBrush(Qt::NoBrush);
    p.drawPath(tag);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(r.left() + 6.7 * u, r.top() + 6.8 * u), 0.7 * u, 0.7 * u);
}

void keyGlyph(QPainter& p, const QRectF& r, const QColor& c, bool privateKey)
{
    // A ring bow on the left, a shaft from the bow's edge to 11.2 units, and two teeth of
    // different length hanging from the shaft at 9 and 10.9 units.
    const qreal u = r.width() / 12.0;
    const QPointF bow(r.left() + 3.4 * u, r.top() + 6 * u);
    p.setPen(pen(c, qMax(1.0, 1.3 * u)));
    p.setBrush(privateKey ? QBrush(c) : Qt::NoBrush);
    p.drawEllipse(bow, 2.3 * u, 2.3 * u);
    p.drawLine(bow + QPointF(2.3 * u, 0), QPointF(r.left() + 11.2 * u, r.top() + 6 * u));
    p.drawLine(QPointF(r.left() + 9 * u, r.top() + 6 * u), QPointF(r.left() + 9 * u, r.top() + 8.4 * u));
    p.drawLine(QPointF(r.left() + 10.9 * u, r.top() + 6 * u),
               QPointF(r.left() + 10.9 * u, r.top() + 7.8 * u));
    if (privateKey) {
        // the private key's bow is solid with a small hole, the public one open
        p.setPen(Qt::NoPen);
        // Clear mode erases the pixels under the small disc back to transparent instead of
        // painting them, so the hole shows the row's background; the mode is set back at once so
        // later drawing on the same painter blends normally.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawEllipse(bow, 0.8 * u, 0.8 * u);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void otherObjectGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 12.0;
    documentOutline(p, r, c, false);
    p.setPen(pen(c, qMax(1.0, 0.9 * u)));
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + (4.6 + 2.1 * i) * u;
        p.drawLine(QPointF(r.left() + 3.8 * u, y), QPointF(r.left() + 8.2 * u, y));
    }
}

void idCardGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // A card frame with a head disc and a curved shoulder shape on the left and two text lines on
    // the right.
    const qreal u = r.width() / 12.0;
    p.setPen(pen(c, qMax(1.0, 1.0 * u)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + 0.8 * u, r.top() + 2 * u, 10.4 * u, 8 * u), 1.2 * u, 1.2 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.left() + 4 * u, r.top() + 5 * u), 1.3 * u, 1.3 * u);
    QPainterPath shoulders;
    shoulders.moveTo(r.left() + 1.9 * u, r.top() + 8.8 * u);
    shoulders.cubicTo(r.left() + 2.2 * u, r.top() + 6.4 * u, r.left() + 5.8 * u, r.top() + 6.4 * u,
                      r.left() + 6.1 * u, r.top() + 8.8 * u);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.setPen(pen(c, qMax(1.0, 0.9 * u)));
    p.drawLine(QPointF(r.left() + 7.3 * u, r.top() + 4.6 * u),
               QPointF(r.left() + 9.6 * u, r.top() + 4.6 * u));
    p.drawLine(QPointF(r.left() + 7.3 * u, r.top() + 6.8 * u),
               QPointF(r.left() + 9.6 * u, r.top() + 6.8 * u));
}

void computerGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // A monitor frame, a stand below its centre and a wider base line.
    const qreal u = r.width() / 12.0;
    p.setPen(pen(c, qMax(1.0, 1.0 * u)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + 1 * u, r.top() + 1.5 * u, 10 * u, 6.8 * u), 0.8 * u, 0.8 * u);
    p.drawLine(QPointF(r.left() + 6 * u, r.top() + 8.3 * u), QPointF(r.left() + 6 * u, r.top() + 10.2 * u));
    p.drawLine(QPointF(r.left() + 3.5 * u, r.top() + 10.6 * u),
               QPointF(r.left() + 8.5 * u, r.top() + 10.6 * u));
}

void gearGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // Unlike the grid glyphs, the gear is sized as fractions of the width: on a 32 px square the
    // teeth reach 14.72 px, the valleys 10.88 px and the hole is 4.48 px across its radius.
    const QPointF centre = r.center();
    const qreal outer = r.width() * 0.46;
    const qreal inner = r.width() * 0.34;
    QPainterPath gear;
    const int teeth = 8;
    // 8 teeth give 32 points, one every 11.25 degrees; points with i % 4 equal to 1 or 2 lie on
    // the outer radius and those with 0 or 3 on the inner one, so each tooth spans two steps out
    // and two steps in.
    for (int i = 0; i < teeth * 4; ++i) {
        // The half-step offset starts point 0 at -5.625 degrees, which puts tooth 0's outer edge
        // from 5.625 to 16.875 degrees.
        const qreal angle = (i - 0.5) * M_PI * 2 / (teeth * 4);
        const qreal radius = (i % 4 == 1 || i % 4 == 2) ? outer : inner;
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0) {
            gear.moveTo(point);
        } else {
            gear.lineTo(point);
        }
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, r.width() * 0.14, r.width() * 0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(gear.subtracted(hole));
}

void questionGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // Two cubic curves form the hook, ending straight down at (6, 7.8) units, with the dot below
    // at 10.2 units.
    const qreal u = r.width() / 12.0;
    QPainterPath hook;
    hook.moveTo(r.left() + 3.6 * u, r.top() + 4.2 * u);
    hook.cubicTo(r.left() + 3.6 * u, r.top() + 1.2 * u, r.left() + 8.6 * u, r.top() + 1.0 * u,
                 r.left() + 8.4 * u, r.top() + 4.2 * u);
    hook.cubicTo(r.left() + 8.3 * u, r.top() + 6.0 * u, r.left() + 6.0 * u, r.top() + 6.0 * u,
                 r.left() + 6.0 * u, r.top() + 7.8 * u);
    // No 1 px floor here: in a 12 px square the stroke is 1.5 px.
    p.setPen(pen(c, 1.5 * u));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.left() + 6 * u, r.top() + 10.2 * u), 0.95 * u, 0.95 * u);
}

void exclamationGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // A vertical bar from 2.2 to 7.2 units with a disc of radius 1 unit below it.
    const qreal u = r.width() / 12.0;
    p.setPen(pen(c, 1.6 * u));
    p.drawLine(QPointF(r.left() + 6 * u, r.top() + 2.2 * u), QPointF(r.left() + 6 * u, r.top() + 7.2 * u));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.left() + 6 * u, r.top() + 9.9 * u), 1.0 * u, 1.0 * u);
}

void informationGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // The dot sits above the bar, the reverse of the exclamation mark.
    const qreal u = r.width() / 12.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.left() + 6 * u, r.top() + 2.6 * u), 1.05 * u, 1.05 * u);
    p.setPen(pen(c, 1.7 * u));
    p.drawLine(QPointF(r.left() + 6 * u, r.top() + 5.2 * u), QPointF(r.left() + 6 * u, r.top() + 9.8 * u));
}

// width is in grid units, not pixels: 1.8 in a 12 px box gives a 1.8 px stroke.
void checkGlyph(QPainter& p, const QRectF& r, const QColor& c, qreal width)
{
    const qreal u = r.width() / 12.0;
    QPainterPath tick;
    tick.moveTo(r.left() + 2.5 * u, r.top() + 6.3 * u);
    tick.lineTo(r.left() + 5 * u, r.top() + 8.8 * u);
    tick.lineTo(r.left() + 9.6 * u, r.top() + 3.4 * u);
    p.setPen(pen(c, width * u));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

void crossGlyph(QPainter& p, const QRectF& r, const QColor& c, qreal width)
{
    const qreal u = r.width() / 12.0;
    p.setPen(pen(c, width * u));
    p.drawLine(QPointF(r.left() + 3.4 * u, r.top() + 3.4 * u),
               QPointF(r.left() + 8.6 * u, r.top() + 8.6 * u));
    p.drawLine(QPointF(r.left() + 8.6 * u, r.top() + 3.4 * u),
               QPointF(r.left() + 3.4 * u, r.top() + 8.6 * u));
}

void renewalGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // The ring is inset 2 units on each side. Qt arc angles are in sixteenths of a degree, counted
    // anticlockwise from three o'clock, so the two 130-degree arcs run 30–160 and 210–340 degrees,
    // leaving 50-degree gaps at the left and right.
    const qreal u = r.width() / 12.0;
    const QRectF ring = r.adjusted(2 * u, 2 * u, -2 * u, -2 * u);
    p.setPen(pen(c, 1.3 * u));
    p.setBrush(Qt::NoBrush);
    p.drawArc(ring, 30 * 16, 130 * 16);
    p.drawArc(ring, 210 * 16, 130 * 16);
    // arrow heads: clockwise, the way a refresh turns in a left-to-right layout
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The tip lies on the ring at the given angle, with y subtracted because screen y grows
    // downwards. across is the outward radial direction, giving the head a base 3.2 units wide
    // straddling the ring; along is the tangent, and direction -1 turns it from the anticlockwise
    // tangent to the clockwise one, putting the point 1.8 units ahead of the tip.
    const auto head = [&](qreal degrees, qreal direction) {
        const qreal a = qDegreesToRadians(degrees);
        const QPointF tip(ring.center().x() + ring.width() / 2 * qCos(a),
                          ring.center().y() - ring.height() / 2 * qSin(a));
        const QPointF along(-qSin(a) * direction, -qCos(a) * direction);
        const QPointF across(qCos(a), -qSin(a));
        QPainterPath arrow;
        arrow.moveTo(tip + along * 1.8 * u);
        arrow.lineTo(tip + across * 1.6 * u);
        arrow.lineTo(tip - across * 1.6 * u);
        arrow.closeSubpath();
        p.drawPath(arrow);
    };
    // Each head sits where its arc starts, 30 and 210 degrees, pointing away from the arc into the
    // gap.
    head(30, -1);
    head(210, -1);
}

void checklistGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 12.0;
    // Rows 3.4 units apart, at 2.6, 6.0 and 9.4 units; the first two get a tick, the last an empty
    // box.
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + (2.6 + 3.4 * i) * u;
        const QRectF box(r.left() + 1 * u, y - 1.2 * u, 2.4 * u, 2.4 * u);
        if (i < 2) {
            // The tick's grid comes from its own box: on the 32 px button u ≈ 2.67, the box
            // widened by 0.4 units each side is 3.2 u ≈ 8.53 px, its unit ≈ 0.71 px, and the
            // 2.6-unit stroke ≈ 1.85 px.
            checkGlyph(p, box.adjusted(-0.4 * u, -0.4 * u, 0.4 * u, 0.4 * u), c, 2.6);
        } else {
            p.setPen(pen(c, 0.8 * u));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
        }
        p.setPen(pen(c, 1.2 * u));
        p.drawLine(QPointF(r.left() + 5 * u, y), QPointF(r.left() + 11 * u, y));
    }
}

void enrolGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 12.0;
    // The certificate is drawn in a 10-unit square moved 1 unit down, so its own grid is 10/12 of
    // this one and the upper-right corner stays free for the plus sign centred at (10, 2.6) units.
    certificateGlyph(p, QRectF(r.left(), r.top() + 1 * u, 10 * u, 10 * u), c);
    p.setPen(pen(c, 1.3 * u));
    p.drawLine(QPointF(r.left() + 10 * u, r.top() + 0.6 * u), QPointF(r.left() + 10 * u, r.top() + 4.6 * u));
    p.drawLine(QPointF(r.left() + 8 * u, r.top() + 2.6 * u), QPointF(r.left() + 12 * u, r.top() + 2.6 * u));
}

void importGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // A folder outline with a tab on its upper left, and a downward arrow from above the folder
    // ending inside it at 8 units.
    const qreal u = r.width() / 12.0;
    QPainterPath folder;
    folder.moveTo(r.left() + 1 * u, r.top() + 4 * u);
    folder.lineTo(r.left() + 4.2 * u, r.top() + 4 * u);
    folder.lineTo(r.left() + 5.2 * u, r.top() + 5 * u);
    folder.lineTo(r.left() + 11 * u, r.top() + 5 * u);
    folder.lineTo(r.left() + 11 * u, r.top() + 10.8 * u);
    folder.lineTo(r.left() + 1 * u, r.top() + 10.8 * u);
    folder.closeSubpath();
    p.setPen(pen(c, 1.0 * u));
    p.setBrush(Qt::NoBrush);
    p.drawPath(folder);
    p.setPen(pen(c, 1.2 * u));
    p.drawLine(QPointF(r.left() + 6 * u, r.top() + 0.8 * u), QPointF(r.left() + 6 * u, r.top() + 8 * u));
    p.drawLine(QPointF(r.left() + 3.9 * u, r.top() + 5.9 * u), QPointF(r.left() + 6 * u, r.top() + 8 * u));
    p.drawLine(QPointF(r.left() + 8.1 * u, r.top() + 5.9 * u), QPointF(r.left() + 6 * u, r.top() + 8 * u));
}

void globeGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    // The pen scales with the square: a 24 px globe is stroked 1.5 px wide.
    p.setPen(pen(c, r.width() / 16.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    // A meridian ellipse 44% as wide as the globe, a centre meridian and equator, then two
    // latitude lines at a quarter of the height above and below, inset 7% of the width from each
    // side.
    p.drawEllipse(QRectF(r.center().x() - r.width() * 0.22, r.top(), r.width() * 0.44, r.height()));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    const qreal dy = r.height() * 0.25;
    const qreal dx = r.width() * 0.07;
    p.drawLine(QPointF(r.left() + dx, r.center().y() - dy), QPointF(r.right() - dx, r.center().y() - dy));
    p.drawLine(QPointF(r.left() + dx, r.center().y() + dy), QPointF(r.right() - dx, r.center().y() + dy));
}

// The product's emblem: a shield holding a key, on its own or in the logos.
void emblem(QPainter& p, const QRectF& r, const QColor& shield, const QColor& key)
{
    // The shield runs from its top point at (6, 0.5) to shoulders at 2.2 units and curves down to
    // a bottom point at 11.5 units; the key stands on its centre line with a bow, a shaft and two
    // teeth on the right.
    const qreal u = r.width() / 12.0;
    QPainterPath outline;
    outline.moveTo(r.left() + 6 * u, r.top() + 0.5 * u);
    outline.lineTo(r.left() + 11 * u, r.top() + 2.2 * u);
    outline.cubicTo(r.left() + 11 * u, r.top() + 7.5 * u, r.left() + 9 * u, r.top() + 10 * u,
                    r.left() + 6 * u, r.top() + 11.5 * u);
    outline.cubicTo(r.left() + 3 * u, r.top() + 10 * u, r.left() + 1 * u, r.top() + 7.5 * u, r.left() + 1 * u,
                    r.top() + 2.2 * u);
    outline.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(shield);
    p.drawPath(outline);
    // key standing upright in the shield
    p.setBrush(key);
    p.drawEllipse(QPointF(r.left() + 6 * u, r.top() + 4 * u), 1.7 * u, 1.7 * u);
    p.drawRect(QRectF(r.left() + 5.4 * u, r.top() + 5 * u, 1.2 * u, 4.8 * u));
    p.drawRect(QRectF(r.left() + 6.4 * u, r.top() + 7.4 * u, 1.4 * u, 0.9 * u));
    p.drawRect(QRectF(r.left() + 6.4 * u, r.top() + 8.9 * u, 1.0 * u, 0.9 * u));
    // The bow's hole is painted in the shield colour instead of being cleared, so it matches the
    // shield behind it rather than the background.
    p.setBrush(shield);
    p.drawEllipse(QPointF(r.left() + 6 * u, r.top() + 3.8 * u), 0.6 * u, 0.6 * u);
}

// ---------------------------------------------------------------------------------------------

void drawCommon()
{
    saveCommon("TarnwickKSU.png", 64, 64, [](QPainter& p) {
        // The application icon: a 60 px rounded square with 13 px corners, a vertical gradient,
        // and the emblem 42 px wide, so u = 3.5 px and the shield is about 40 px tall inside the
        // 44 px box.
        QLinearGradient fill(0, 0, 0, 64);
        fill.setColorAt(0, PrimaryMedium);
        fill.setColorAt(1, PrimaryDark);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
        emblem(p, QRectF(11, 10, 42, 44), White, PrimaryDark);
    });

    // Wordmark logos, sized to their text so no letter is cut.
    const auto wordmark = [](const QString& name, int height, const QColor& shield, const QColor& key,
                             const QColor& word, const QColor& subtitle) {
        QFont font("DejaVu Sans");
        // Sizes come from the height with integer division: at 52 px the word is 23 px (468 / 20),
        // the subtitle 10 px with 2.6 px between letters.
        font.setPixelSize(height * 9 / 20);
        font.setBold(true);
        QFont small("DejaVu Sans");
        small.setPixelSize(height / 5);
        small.setLetterSpacing(QFont::AbsoluteSpacing, height / 20.0);
        const qreal emblemSize = height * 0.78;
        // textLeft is always exactly the height (0.78 + 0.22), so at 52 px the word starts at x =
        // 52.
        const qreal textLeft = emblemSize + height * 0.22;
        // The width is measured with the same font that paints the word, so if the named font is
        // substituted the image still fits the word; the result is rounded up, with 15% of the
        // height as a right margin.
        const int width = qCeil(textLeft + QFontMetricsF(font).horizontalAdvance("Tarnwick") + height * 0.15);
        saveCommon(name, width, height, [=](QPainter& p) {
            // The emblem box is centred on emblemSize but is 4% taller, so it reaches slightly
            // lower than it reaches higher; the emblem's grid follows only the width.
            emblem(p, QRectF(height * 0.06, (height - emblemSize) / 2, emblemSize, emblemSize * 1.04), shield,
                   key);
            p.setFont(font);
            p.setPen(word);
            // The word fills the top 66% aligned to its bottom; the subtitle takes the band from
            // 66% to 98% of the height, shifted right by 4% of it.
            p.drawText(QRectF(textLeft, 0, width - textLeft, height * 0.66), Qt::AlignLeft | Qt::AlignBottom,
                       "Tarnwick");
            p.setFont(small);
            p.setPen(subtitle);
            p.drawText(QRectF(textLeft + height * 0.04, height * 0.66, width - textLeft, height * 0.32),
                       Qt::AlignLeft | Qt::AlignVCenter, "DESK");
        });
    };
    // The window logo is white with a dark key; the about logo uses the reverse colours and is
    // taller, so all its sizes grow from 72.
    wordmark("logo.png", 52, White, PrimaryDark, White, PrimaryVeryLight.lighter(140));
    wordmark("about_logo.png", 72, PrimaryDark, White, PrimaryDark, PrimaryMedium);

    const auto information = [](const QColor& ring, const QColor& glyph, int size) {
        // Returns a painter that keeps its colours and size by value, so each call yields an
        // independent drawing; the disc is inset half a pixel so antialiasing stays inside the
        // canvas, and the glyph takes the central 60%, a 12 px square with u = 1 at size 20.
        return [ring, glyph, size](QPainter& p) {
            const qreal s = size;
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
            informationGlyph(p, QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), glyph);
        };
    };
    // On the coloured dialog frames: a white disc with the theme's colour inside.
    saveCommon("icon_information.png", 20, 20, information(White, PrimaryMedium, 20));
    // The large variant swaps the roles: a coloured disc with a white mark.
    saveCommon("icon_information_large.png", 50, 50, information(PrimaryMedium, White, 50));
    // In the light status line of the main window.
    saveCommon("icon_information_dark.png", 20, 20, information(PrimaryDark, White, 20));

    // Both bullets are 7 px circles centred in 12 px; the empty one is only a ring, the full one a
    // white disc.
    saveCommon("icon_bullet_empty.png", 12, 12, [](QPainter& p) {
        p.setPen(pen(PrimaryVeryLight, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.5, 2.5, 7, 7));
    });
    saveCommon("icon_bullet_full.png", 12, 12, [](QPainter& p) {
        p.setPen(pen(White, 1.2));
        p.setBrush(White);
        p.drawEllipse(QRectF(2.5, 2.5, 7, 7));
    });

    // A generic web browser: a window with a globe.
    saveCommon("firefox.png", 50, 50, [](QPainter& p) {
        // A window frame, a white content area below a title bar, and three dots at x = 8, 13 and
        // 18 in that bar.
        p.setPen(Qt::NoPen);
        p.setBrush(SecondaryMedium);
        p.drawRoundedRect(QRectF(2, 5, 46, 40), 5, 5);
        p.setBrush(White);
        p.drawRect(QRectF(4, 13, 42, 30));
        p.setBrush(Attention);
        for (int i = 0; i < 3; ++i) {
            p.drawEllipse(QPointF(8 + i * 5, 9), 1.6, 1.6);
        }
        // The radial gradient is centred up and to the left of the globe's centre at (25, 28), so
        // the lighter colour sits toward the upper left.
        QRadialGradient sea(QPointF(22, 24), 16);
        sea.setColorAt(0, PrimaryVeryLight);
        sea.setColorAt(1, PrimaryMedium);
        p.setBrush(sea);
        p.drawEllipse(QRectF(13, 16, 24, 24));
        globeGlyph(p, QRectF(13, 16, 24, 24), White);
    });
}

// Token states: the token glyph with a small state mark in the lower trailing corner.
void drawTokenIcons()
{
    // name becomes part of the file name, mark is the state disc's colour, faded greys the token
    // glyph.
    struct State
    {
        const char* name;
        QColor mark;
        bool faded;
    };
    const State states[] = {
        {"absent", SecondaryLight, true},
        {"blocked", Alarm, false},
        {"operational", Good, false},
        {"uninitialized", Attention, false},
    };
    // 4 states times 2 selections give 8 names, each written to ltr and rtl unmirrored, so 16
    // files.
    for (const State& state : states) {
        for (bool selected : {false, true}) {
            const QString name =
                QString("icons/icon_token_%1%2.png").arg(state.name, selected ? "_selected" : "");
            saveBoth(name, 16, 16, false, [&](QPainter& p) {
                // A faded token is grey only on an unselected row; on a selected row every state
                // is drawn white.
                QColor glyph = selected ? White : PrimaryDark;
                if (state.faded) {
                    glyph = selected ? White : SecondaryLight;
                }
                tokenGlyph(p, QRectF(0, 0, 16, 16), glyph);
                // The ring around the state disc is white on a plain row and the very light
                // primary colour on a selected one, separating the disc from the glyph under it.
                p.setPen(selected ? QPen(PrimaryVeryLight, 1.2) : QPen(White, 1.2));
                p.setBrush(state.mark);
                // Centred at (12, 12) with radius 3.3, the disc plus half the 1.2 px ring reaches
                // 15.9 px, just inside the 16 px canvas.
                p.drawEllipse(QPointF(12, 12), 3.3, 3.3);
                // Only the blocked state gets the white bar across its disc; the name is compared
                // because State holds no flag for it.
                if (QString(state.name) == "blocked") {
                    p.setPen(pen(White, 1.1));
                    p.drawLine(QPointF(10.6, 12), QPointF(13.4, 12));
                }
            });
        }
    }
}

// Tree rows of objects and digital IDs, 24 x 12.
void drawObjectIcons()
{
    using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    // A 12 px square at x = 6 centres the glyph in the 24 px row, 6 px on each side.
    const QRectF centre(6, 0, 12, 12);
    const struct
    {
        const char* name;
        Glyph glyph;
    } objects[] = {
        {"icon_object_other", otherObjectGlyph},
        {"icon_object_certificate", certificateGlyph},
        {"icon_object_acertificate", attributeCertificateGlyph},
        {"icon_object_public_key",
         [](QPainter& p, const QRectF& r, const QColor& c) {
             // The lambdas fix keyGlyph's extra flag so public and private keys fit the
             // three-argument Glyph type.
             keyGlyph(p, r, c, false);
         }},
        {"icon_object_private_key",
         [](QPainter& p, const QRectF& r, const QColor& c) {
             keyGlyph(p, r, c, true);
         }},
    };
    // 5 objects times 2 selections give 10 names, 20 files, none mirrored.
    for (const auto& object : objects) {
        for (bool selected : {false, true}) {
            saveBoth(QString("icons/%1%2.png").arg(object.name, selected ? "_selected" : ""), 24, 12, false,
                     [&](QPainter& p) { object.glyph(p, centre, selected ? White : PrimaryDark); });
        }
    }

    // A key listed right after its certificate hangs from it: a connector on the leading side.
    for (bool privateKey : {false, true}) {
        for (bool selected : {false, true}) {
            const QString name =
                QString("icons/icon_certificate_%1%2.png")
                    .arg(privateKey ? "private_key" : "public_key", selected ? "_selected" : "");
            saveBoth(name, 24, 12, true, [&](QPainter& p) {
                const QColor c = selected ? White : PrimaryDark;
                p.setPen(pen(selected ? White : SecondaryLight, 1.0));
                // The connector runs down from the top at x = 4 to the middle, then right to x =
                // 9, just before the key square at 10 to 22; being directional, the rtl copy has
                // it on the right.
                p.drawLine(QPointF(4, 0), QPointF(4, 6));
                p.drawLine(QPointF(4, 6), QPointF(9, 6));
                keyGlyph(p, QRectF(10, 0, 12, 12), c, privateKey);
            });
        }
    }

    // Digital IDs (with a private key) and plain certificates, on a token or on this computer.
    const struct
    {
        const char* name;
        Glyph main;
        Glyph place;
    } identities[] = {
        {"icon_digital_id_token", idCardGlyph, tokenGlyph},
        {"icon_digital_id_computer", idCardGlyph, computerGlyph},
        {"icon_certificate_token", certificateGlyph, tokenGlyph},
        {"icon_certificate_computer", certificateGlyph, computerGlyph},
    };
    for (const auto& identity : identities) {
        for (bool selected : {false, true}) {
            saveBoth(QString("icons/%1%2.png").arg(identity.name, selected ? "_selected" : ""), 24, 12, true,
                     [&](QPainter& p) {
                         // The main glyph fills a 12 px square at x = 1; the place glyph is a 9 px
                         // square at (14, 2), reaching x = 23, in the medium primary colour unless
                         // the row is selected.
                         identity.main(p, QRectF(1, 0, 12, 12), selected ? White : PrimaryDark);
                         identity.place(p, QRectF(14, 2, 9, 9), selected ? White : PrimaryMedium);
                     });
        }
    }
}

void drawMessageIcons()
{
    // Message boxes: white marks on the coloured frame of the message.
    saveBoth("icons/icon_question.png", 20, 20, false, [](QPainter& p) {
        // The 18 px circle holds the question mark in a 12 px square, so its grid is exactly 1 px.
        p.setPen(pen(White, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1, 1, 18, 18));
        questionGlyph(p, QRectF(4, 4, 12, 12), White);
    });
    saveBoth("icons/icon_error.png", 20, 20, false, [](QPainter& p) {
        QPainterPath triangle;
        // The triangle's apex is at (10, 1.5) and its base at y = 18; the exclamation mark sits in
        // an 11 px square inside it.
        triangle.moveTo(10, 1.5);
        triangle.lineTo(19, 18);
        triangle.lineTo(1, 18);
        triangle.closeSubpath();
        p.setPen(pen(White, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(triangle);
        exclamationGlyph(p, QRectF(4.5, 5.5, 11, 11), White);
    });
    // Field checks beside line edits.
    saveBoth("icons/icon_correct.png", 16, 16, false, [](QPainter& p) {
        // A 15 px disc inset half a pixel, with the tick or cross drawn 1.8 px wide on a 12 px
        // square.
        p.setPen(Qt::NoPen);
        p.setBrush(Good);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        checkGlyph(p, QRectF(2, 2, 12, 12), White, 1.8);
    });
    saveBoth("icons/icon_wrong.png", 16, 16, false, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Alarm);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        crossGlyph(p, QRectF(2, 2, 12, 12), White, 1.8);
    });
}

// The 64 x 64 section buttons of the top band in their three looks.
void drawSectionButtons()
{
    using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    // directional decides whether the rtl copy is mirrored; preferences and help are written
    // unmirrored.
    const struct
    {
        const char* name;
        Glyph glyph;
        bool directional;
    } sections[] = {
        {"token", tokenGlyph, true},     {"digitalids", idCardGlyph, true}, {"selfenroll", enrolGlyph, true},
        {"renewal", renewalGlyph, true}, {"preferences", gearGlyph, false}, {"tasks", checklistGlyph, true},
        {"help", questionGlyph, false},
    };
    const struct
    {
        const char* name;
        QColor disc;
        QColor ring;
        QColor glyph;
    } looks[] = {
        {"active", PrimaryMedium, PrimaryLight, White},
        {"hover", PrimaryVeryLight, White, White},
        {"selected", White, PrimaryVeryLight, PrimaryDark},
    };
    // 7 sections times 3 looks give 21 names, 42 files.
    for (const auto& section : sections) {
        for (const auto& look : looks) {
            saveBoth(QString("buttons/button_%1_%2.png").arg(section.name, look.name), 64, 64,
                     section.directional, [&](QPainter& p) {
                         // soft shadow under the disc
                         QRadialGradient shadow(QPointF(32, 35), 31);
                         // Below the 0.8 stop the gradient keeps the first stop's colour, so the
                         // shadow is a solid alpha of 70 out to 24.8 px from (32, 35) and fades to
                         // nothing at 31 px; the shadow ellipse is shifted down so it shows below
                         // the disc, which ends at y = 59.
                         shadow.setColorAt(0.8, QColor(0, 0, 0, 70));
                         shadow.setColorAt(1, QColor(0, 0, 0, 0));
                         p.setPen(Qt::NoPen);
                         p.setBrush(shadow);
                         p.drawEllipse(QRectF(1, 4, 62, 60));
                         QLinearGradient disc(0, 4, 0, 60);
                         // The disc is 12% lighter at the top than at the bottom, with a 2.5 px
                         // ring in the look's ring colour.
                         disc.setColorAt(0, look.disc.lighter(112));
                         disc.setColorAt(1, look.disc);
                         p.setBrush(disc);
                         p.setPen(QPen(look.ring, 2.5));
                         p.drawEllipse(QRectF(4, 3, 56, 56));
                         // The glyph takes a 32 px square from 16 to 48, so u ≈ 2.67 px.
                         section.glyph(p, QRectF(16, 15, 32, 32), look.glyph);
                     });
        }
    }
    for (bool hover : {false, true}) {
        saveBoth(QString("buttons/button_import%1.png").arg(hover ? "_hover" : ""), 27, 27, false,
                 [&](QPainter& p) {
                     // A 27 px button with an 18 px glyph, u = 1.5 px; hover only changes the
                     // colour from the dark to the medium primary.
                     importGlyph(p, QRectF(4.5, 4.5, 18, 18), hover ? PrimaryMedium : PrimaryDark);
                 });
    }
}

void drawBackgrounds()
{
    // Top band: the dark primary colour with a light arc that follows the row of section buttons.
    saveBoth("backgrounds/background_top.png", 800, 205, true, [](QPainter& p) {
        QLinearGradient band(0, 0, 0, 205);
        band.setColorAt(0, PrimaryDark);
        band.setColorAt(1, PrimaryMedium);
        p.fillRect(QRectF(0, 0, 800, 205), band);
        // The glow is centred 40 px above the band at x = 120 and fades from an alpha of 46 to
        // nothing over 520 px; in the mirrored rtl copy it sits at x = 680.
        QRadialGradient glow(QPointF(120, -40), 520);
        glow.setColorAt(0, QColor(255, 255, 255, 46));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(0, 0, 800, 205), glow);
        p.setBrush(Qt::NoBrush);
        // Both ellipses are centred far below the band, so only their tops cross it: the wide
        // one's top is at y = 90, its 34 px stroke covering about 73 to 107, and the thin one's
        // top at y = 52.
        p.setPen(QPen(QColor(255, 255, 255, 40), 34));
        p.drawEllipse(QPointF(460, 520), 560, 430);
        p.setPen(QPen(QColor(255, 255, 255, 26), 2));
        p.drawEllipse(QPointF(460, 520), 600, 468);
    });
    // Head of the menu column: rounded on the side that faces the page.
    saveBoth("backgrounds/menu_top.png", 195, 25, true, [](QPainter& p) {
        QPainterPath head;
        head.moveTo(0, 25);
        head.lineTo(0, 8);
        // A quadratic curve rounds the top-left corner with an 8 px radius; the rtl mirror puts it
        // on the top right.
        head.quadTo(0, 0, 8, 0);
        head.lineTo(195, 0);
        head.lineTo(195, 25);
        head.closeSubpath();
        QLinearGradient fill(0, 0, 0, 25);
        fill.setColorAt(0, PrimaryMedium);
        fill.setColorAt(1, PrimaryDark);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(head);
    });
}

void drawOther()
{
    // Wizard progress: three steps, the finished ones filled, the current one marked large.
    for (int step = 1; step <= 3; ++step) {
        saveBoth(QString("other/step%1of3.png").arg(step), 120, 20, true, [step](QPainter& p) {
            // Step centres at 14, 60 and 106, 46 px apart, joined by a white line. For step 2:
            // circle 1 is done (white, radius 5), circle 2 current (white, radius 7.5, with a
            // medium dot of radius 3), circle 3 a white ring filled medium; the rtl mirror runs
            // right to left.
            const qreal xs[] = {14, 60, 106};
            p.setPen(pen(White, 2));
            p.drawLine(QPointF(xs[0], 10), QPointF(xs[2], 10));
            for (int i = 0; i < 3; ++i) {
                const bool current = i + 1 == step;
                const bool done = i + 1 < step;
                p.setPen(QPen(White, 2));
                p.setBrush(done || current ? QBrush(White) : QBrush(PrimaryMedium));
                const qreal radius = current ? 7.5 : 5;
                p.drawEllipse(QPointF(xs[i], 10), radius, radius);
                if (current) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(PrimaryMedium);
                    p.drawEllipse(QPointF(xs[i], 10), 3, 3);
                }
            }
        });
    }
    // Tree branches: closed points along the reading direction, open points down.
    saveBoth("other/branch_closed.png", 10, 10, true, [](QPainter& p) {
        QPainterPath arrow;
        // The closed branch points right and is mirrored to point left in rtl; the open one points
        // down, so it is copied unchanged.
        arrow.moveTo(3, 1.5);
        arrow.lineTo(8, 5);
        arrow.lineTo(3, 8.5);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(PrimaryDark);
        p.drawPath(arrow);
    });
    saveBoth("other/branch_open.png", 10, 10, false, [](QPainter& p) {
        QPainterPath arrow;
        arrow.moveTo(1.5, 3);
        arrow.lineTo(8.5, 3);
        arrow.lineTo(5, 8);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(PrimaryDark);
        p.drawPath(arrow);
    });
}

void drawScrollBar()
{
    const auto arrow = [](qreal angleDegrees) {
        // Each arrow is the same downward chevron around the canvas centre, turned by the angle.
        // With y growing downwards a positive rotation turns clockwise: 180 points it up, 90 turns
        // down into left and -90 into right.
        return [angleDegrees](QPainter& p) {
            p.translate(5, 5);
            p.rotate(angleDegrees);
            QPainterPath head;
            head.moveTo(-3.2, -1.8);
            head.lineTo(0, 1.8);
            head.lineTo(3.2, -1.8);
            p.setPen(pen(White, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawPath(head);
        };
    };
    saveBoth("scrollbar/arrow_down.png", 10, 10, false, arrow(0));
    saveBoth("scrollbar/arrow_up.png", 10, 10, false, arrow(180));
    // Mirrored for rtl together with the style sheet's swapped $left/$right sub-controls, so each
    // arrow still points the way its button scrolls.
    saveBoth("scrollbar/arrow_left.png", 10, 10, true, arrow(90));
    saveBoth("scrollbar/arrow_right.png", 10, 10, true, arrow(-90));
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform must be chosen before QGuiApplication is built, so the tool runs
    // without a display; the GUI application is needed for the fonts that the wordmarks measure.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The count is checked after QGuiApplication has taken its own options out of argc and argv;
    // the one argument left is the output root.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources/defaulttheme>\n", argv[0]);
        return 2;
    }
    outputRoot = QString::fromLocal8Bit(argv[1]);
    // Each step writes its own files, so the order changes nothing but the count that is reported.
    drawCommon();
    drawTokenIcons();
    drawObjectIcons();
    drawMessageIcons();
    drawSectionButtons();
    drawBackgrounds();
    drawOther();
    drawScrollBar();
    std::printf("%d images written to %s\n", written, qPrintable(outputRoot));
    return 0;
}
