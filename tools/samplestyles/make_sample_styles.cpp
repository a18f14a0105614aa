// Draws the sample device-screen styles: one folder per family with every
// image at its required size and a "style.fsf", then checks that both
// encoders accept the result.
//
//   make_sample_styles OUTPUT_FOLDER     (writes OUTPUT_FOLDER/KAV-I and OUTPUT_FOLDER/KAV-III)
//
// Run through tools/make-sample-styles.sh; the folders are committed.

#include "KAVStyling.h"
#include "KAV_III_ApplicationStream.h"
#include "KAV_I_ApplicationStream.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// A light theme: white screen, blue buttons, dark text.
const QColor Screen(255, 255, 255);
const QColor Separator(0, 102, 204);
const QColor ListText(0, 0, 51);
const QColor Highlight(153, 204, 255);
const QColor TimeText(0, 102, 204);
const QColor ButtonTop(64, 150, 235);
const QColor ButtonBottom(0, 84, 170);
const QColor PressedTop(0, 60, 130);
const QColor PressedBottom(20, 110, 200);
const QColor Ink(40, 52, 70);
const QColor Good(40, 170, 80);
const QColor Warn(220, 50, 40);
const QString FontFamily = QStringLiteral("Liberation Sans"); // installed by the set-up

using Symbol = std::function<void(QPainter &, const QRectF &)>;

// Every image starts as an opaque RGB32 canvas filled with the screen colour, so pixels left
// unpainted match the device background.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Screen);
    return image;
}

// Each drawing function calls this on its own painter, because render hints belong to that painter
// and are not shared.
void begin(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

// A rounded button filling the image, a symbol in its middle; pressed buttons
// are darker and their symbol sits one pixel lower.
QImage button(int width, int height, bool pressed, const Symbol &symbol)
{
    QImage image = canvas(width, height);
    QPainter painter(&image);
    begin(painter);
    // The 2.5 px inset keeps the 1.5 px outline inside the image. For an 80 x 80 button the face
    // is (2.5, 2.5, 75, 75) and the corner radius is 80 / 6 ≈ 13.3.
    const QRectF face = QRectF(0, 0, width, height).adjusted(2.5, 2.5, -2.5, -2.5);
    QLinearGradient gradient(face.topLeft(), face.bottomLeft());
    gradient.setColorAt(0, pressed ? PressedTop : ButtonTop);
    gradient.setColorAt(1, pressed ? PressedBottom : ButtonBottom);
    const qreal radius = qMin(width, height) / 6.0;
    painter.setPen(QPen(QColor(0, 50, 110), 1.5));
    painter.setBrush(gradient);
    painter.drawRoundedRect(face, radius, radius);
    if (!pressed) {
        // A soft highlight along the top edge.
        painter.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
        // The highlight starts and ends one corner radius in from each side, so it stays on the
        // straight top edge clear of the rounded corners.
        painter.drawLine(QPointF(face.left() + radius, face.top() + 2), QPointF(face.right() - radius, face.top() + 2));
    }
    // The symbol area is a square with a side of 56% of the shorter face side, centred on the
    // face. At 80 x 80 the side is 42, centred at (40, 40), or at (40, 41) when pressed.
    const qreal side = qMin(face.width(), face.height()) * 0.56;
    QRectF area(0, 0, side, side);
    area.moveCenter(face.center() + QPointF(0, pressed ? 1 : 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Symbols draw with a white brush and no pen by default. Any symbol that needs a stroke sets
    // its own pen on this painter.
    symbol(painter, area);
    return image;
}

// Maps points given in 0..1 units onto r and closes the shape. For r = (19, 19, 42, 42), the point
// (0.5, 0.12) becomes (40, 24.04). The first point starts the path and each later point adds a
// line to it.
QPainterPath polygon(const QRectF &r, std::initializer_list<QPointF> unitPoints)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : unitPoints) {
        const QPointF point(r.left() + p.x() * r.width(), r.top() + p.y() * r.height());
        first ? path.moveTo(point) : path.lineTo(point);
        first = false;
    }
    path.closeSubpath();
    return path;
}

// Switches the painter to white round-ended strokes with no fill. The change persists, so a symbol
// that fills something afterwards must set the brush again, as Back does.
void strokeWhite(QPainter &painter, qreal width)
{
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

const Symbol Up = [](QPainter &p, const QRectF &r) { p.drawPath(polygon(r, {{0.5, 0.12}, {0.95, 0.8}, {0.05, 0.8}})); };
const Symbol Down = [](QPainter &p, const QRectF &r) { p.drawPath(polygon(r, {{0.05, 0.2}, {0.95, 0.2}, {0.5, 0.88}})); };
const Symbol Play = [](QPainter &p, const QRectF &r) { p.drawPath(polygon(r, {{0.18, 0.05}, {0.92, 0.5}, {0.18, 0.95}})); };
const Symbol Pause = [](QPainter &p, const QRectF &r) {
    // Two bars, each 24% of the width, start at 15% and 61%, which leaves a 22% gap between them.
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.08, r.width() * 0.24, r.height() * 0.84), 2, 2);
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.61, r.top() + r.height() * 0.08, r.width() * 0.24, r.height() * 0.84), 2, 2);
};
const Symbol Plus = [](QPainter &p, const QRectF &r) {
    // t is the bar thickness, 20% of the area width. Plus and Minus use the same value so their
    // horizontal bars match.
    const qreal t = r.width() * 0.2;
    p.drawRect(QRectF(r.center().x() - t / 2, r.top() + r.height() * 0.08, t, r.height() * 0.84));
    p.drawRect(QRectF(r.left() + r.width() * 0.08, r.center().y() - t / 2, r.width() * 0.84, t));
};
const Symbol Minus = [](QPainter &p, const QRectF &r) {
    const qreal t = r.width() * 0.2;
    p.drawRect(QRectF(r.left() + r.width() * 0.08, r.center().y() - t / 2, r.width() * 0.84, t));
};
const Symbol Back = [](QPainter &p, const QRectF &r) {
    // A return arrow: a hook to the left ending in an arrow head.
    strokeWhite(p, r.width() * 0.14);
    QPainterPath hook;
    hook.moveTo(r.left() + r.width() * 0.85, r.top() + r.height() * 0.15);
    hook.lineTo(r.left() + r.width() * 0.85, r.top() + r.height() * 0.55);
    hook.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.55);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The pen is cleared and the brush restored because strokeWhite left a stroke pen and no fill.
    p.drawPath(polygon(r, {{0.05, 0.55}, {0.42, 0.25}, {0.42, 0.85}}));
};
const Symbol Next = [](QPainter &p, const QRectF &r) {
    p.drawPath(polygon(r, {{0.05, 0.15}, {0.5, 0.5}, {0.05, 0.85}}));
    p.drawPath(polygon(r, {{0.45, 0.15}, {0.9, 0.5}, {0.45, 0.85}}));
    p.drawRect(QRectF(r.left() + r.width() * 0.86, r.top() + r.height() * 0.15, r.width() * 0.1, r.height() * 0.7));
};
const Symbol Prev = [](QPainter &p, const QRectF &r) {
    p.drawPath(polygon(r, {{0.95, 0.15}, {0.5, 0.5}, {0.95, 0.85}}));
    p.drawPath(polygon(r, {{0.55, 0.15}, {0.1, 0.5}, {0.55, 0.85}}));
    p.drawRect(QRectF(r.left() + r.width() * 0.04, r.top() + r.height() * 0.15, r.width() * 0.1, r.height() * 0.7));
};
const Symbol Settings = [](QPainter &p, const QRectF &r) {
    // A gear: a toothed ring with a hole.
    QPainterPath gear;
    const QPointF c = r.center();
    const qreal outer = r.width() * 0.5, inner = r.width() * 0.36;
    // Sixteen steps of π/8 alternate between the outer and inner radius. Each step adds an arc
    // chord at one radius, and the line joining consecutive steps forms a radial edge, which gives
    // eight teeth.
    for (int i = 0; i < 16; ++i) {
        const qreal a0 = i * M_PI / 8, a1 = (i + 1) * M_PI / 8;
        const qreal radius = i % 2 ? inner : outer;
        const QPointF p0 = c + QPointF(qCos(a0), qSin(a0)) * radius;
        const QPointF p1 = c + QPointF(qCos(a1), qSin(a1)) * radius;
        i == 0 ? gear.moveTo(p0) : gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    gear.addEllipse(c, r.width() * 0.15, r.width() * 0.15);
    // With the odd-even fill rule, the inner circle becomes a hole that shows the button face
    // through the gear.
    gear.setFillRule(Qt::OddEvenFill);
    p.drawPath(gear);
};
const Symbol Edit = [](QPainter &p, const QRectF &r) {
    // A pencil lying from bottom left to top right.
    p.save();
    p.translate(r.center());
    p.rotate(-45);
    // The length is 1.1 times the width, which still fits along the area's diagonal of about 1.41
    // times the width after the rotation.
    const qreal length = r.width() * 1.1, thick = r.width() * 0.22;
    // The body runs from -length/2 + thick to length/2 - thick/2. The tip ends 0.1·thick before
    // the body and the end cap starts 0.1·thick after it, leaving thin gaps between the three
    // pieces.
    p.drawRect(QRectF(-length / 2 + thick, -thick / 2, length - thick * 1.5, thick));
    QPainterPath tip;
    tip.moveTo(-length / 2, 0);
    tip.lineTo(-length / 2 + thick * 0.9, -thick / 2);
    tip.lineTo(-length / 2 + thick * 0.9, thick / 2);
    tip.closeSubpath();
    p.drawPath(tip);
    p.drawRect(QRectF(length / 2 - thick * 0.4, -thick / 2, thick * 0.4, thick));
    p.restore();
};
const Symbol Delete = [](QPainter &p, const QRectF &r) {
    // A waste bin with a lid.
    p.drawRect(QRectF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.12, r.width() * 0.8, r.height() * 0.1));
    p.drawRect(QRectF(r.left() + r.width() * 0.38, r.top(), r.width() * 0.24, r.height() * 0.14));
    p.drawPath(polygon(r, {{0.18, 0.28}, {0.82, 0.28}, {0.74, 1.0}, {0.26, 1.0}}));
};
const Symbol DeleteLine = [](QPainter &p, const QRectF &r) {
    // A backspace key: a tag pointing left with a cross.
    p.drawPath(polygon(r, {{0.0, 0.5}, {0.3, 0.15}, {1.0, 0.15}, {1.0, 0.85}, {0.3, 0.85}}));
    // The cross is stroked in the button's bottom gradient colour so it looks cut out of the white
    // tag. drawLine ignores the brush, so the fill does not need to change.
    p.setPen(QPen(ButtonBottom, r.width() * 0.09, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + r.width() * 0.47, r.top() + r.height() * 0.33),
               QPointF(r.left() + r.width() * 0.8, r.top() + r.height() * 0.67));
    p.drawLine(QPointF(r.left() + r.width() * 0.8, r.top() + r.height() * 0.33),
               QPointF(r.left() + r.width() * 0.47, r.top() + r.height() * 0.67));
};
const Symbol Info = [](QPainter &p, const QRectF &r) {
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.12), r.width() * 0.1, r.width() * 0.1);
    p.drawRoundedRect(QRectF(r.center().x() - r.width() * 0.09, r.top() + r.height() * 0.32, r.width() * 0.18,
                             r.height() * 0.68), 2, 2);
};
const Symbol Continuity = [](QPainter &p, const QRectF &r) {
    // Two probes and the sound waves of a beep.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.25, r.center().y()), r.width() * 0.16, r.width() * 0.16);
    strokeWhite(p, r.width() * 0.08);
    for (int i = 1; i <= 3; ++i) {
        // The wave arcs have radii of 0.36, 0.56 and 0.76 of the width, all centred on the probe.
        // Each spans -40° to +40°, given in Qt's 1/16-degree units.
        const qreal radius = r.width() * (0.16 + 0.2 * i);
        p.drawArc(QRectF(r.left() + r.width() * 0.25 - radius, r.center().y() - radius, 2 * radius, 2 * radius),
                  -40 * 16, 80 * 16);
    }
};

// A list with a badge: the program icons.
Symbol programSymbol(const Symbol &badge)
{
    // The badge is captured by value, so the returned symbol owns its copy. Three bars fill the
    // left 60%, and the badge is drawn in the lower-right 45% square.
    return [badge](QPainter &p, const QRectF &r) {
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(r.left(), r.top() + r.height() * (0.08 + 0.3 * i), r.width() * 0.6, r.height() * 0.14));
        badge(p, QRectF(r.left() + r.width() * 0.55, r.top() + r.height() * 0.5, r.width() * 0.45, r.height() * 0.45));
    };
}

const Symbol Cross = [](QPainter &p, const QRectF &r) {
    // Cross sets its own pen and leaves the brush unchanged; straight lines are not filled, so the
    // brush has no effect.
    p.setPen(QPen(Qt::white, r.width() * 0.22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft() + QPointF(r.width() * 0.15, r.height() * 0.15), r.bottomRight() - QPointF(r.width() * 0.15, r.height() * 0.15));
    p.drawLine(r.topRight() + QPointF(-r.width() * 0.15, r.height() * 0.15), r.bottomLeft() + QPointF(r.width() * 0.15, -r.height() * 0.15));
};

Symbol textSymbol(const QString &text)
{
    return [text](QPainter &p, const QRectF &r) {
        QFont font(FontFamily);
        font.setBold(true);
        // The pixel size is 80% of the area height. For a 70 x 40 button the face is 65 x 35, the
        // area side is 19.6 and the font is 15 px.
        font.setPixelSize(int(r.height() * 0.8));
        p.setFont(font);
        p.setPen(Qt::white);
        // The box is widened by the area width on each side so a word wider than the area is still
        // centred on the button.
        p.drawText(r.adjusted(-r.width(), 0, r.width(), 0), Qt::AlignCenter, text);
    };
}

// Picture icons drawn in ink on the screen colour.
QImage coil(int width, int height)
{
    QImage image = canvas(width, height);
    QPainter p(&image);
    begin(p);
    // Line widths scale with the height through unit. At 100 x 80 the coil pen is 5 px; at 50 x 40
    // it is 2.5 px.
    const qreal unit = height / 80.0;
    p.setPen(QPen(Separator, 5 * unit, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        // Five loops, each 14% of the width, step by 12%, so neighbouring loops overlap and
        // together span 22% to 84% of the width.
        const qreal x = width * 0.22 + i * width * 0.12;
        p.drawEllipse(QRectF(x, height * 0.2, width * 0.14, height * 0.6));
    }
    p.setPen(QPen(Ink, 3 * unit, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(width * 0.04, height * 0.5), QPointF(width * 0.22, height * 0.5));
    p.drawLine(QPointF(width * 0.8, height * 0.5), QPointF(width * 0.96, height * 0.5));
    return image;
}

QImage electrodes(int width, int height)
{
    QImage image = canvas(width, height);
    QPainter p(&image);
    begin(p);
    const qreal unit = height / 80.0;
    p.setPen(QPen(Ink, 3 * unit, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath wires;
    wires.moveTo(width * 0.5, height * 0.05);
    wires.cubicTo(width * 0.5, height * 0.4, width * 0.25, height * 0.3, width * 0.25, height * 0.55);
    // The second moveTo starts a new subpath from the same top point, so the two wires fork
    // instead of joining end to end.
    wires.moveTo(width * 0.5, height * 0.05);
    wires.cubicTo(width * 0.5, height * 0.4, width * 0.75, height * 0.3, width * 0.75, height * 0.55);
    p.drawPath(wires);
    p.setPen(QPen(QColor(0, 50, 110), 1.5 * unit));
    for (qreal x : {0.25, 0.75}) {
        // The gradient is set in image coordinates for the pad band from 55% to 95% of the height,
        // so both pads are shaded the same way.
        QLinearGradient pad(0, height * 0.55, 0, height * 0.95);
        pad.setColorAt(0, ButtonTop);
        pad.setColorAt(1, ButtonBottom);
        p.setBrush(pad);
        p.drawRoundedRect(QRectF(width * x - width * 0.17, height * 0.55, width * 0.34, height * 0.38), 4 * unit, 4 * unit);
    }
    return image;
}

// Status-bar icons, 50 x 30.
QImage battery(int level)
{
    QImage image = canvas(50, 30);
    QPainter p(&image);
    begin(p);
    p.setPen(QPen(Ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 6, 38, 18), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawRoundedRect(QRectF(42, 11, 4, 8), 1, 1);
    // level is expected to be 0..3. Level 0 draws a single red sliver. Otherwise each green
    // segment is 9.5 px wide at an 11.5 px pitch, so level 3 ends at x = 39.5, inside the outline.
    p.setBrush(level == 0 ? Warn : Good);
    if (level == 0)
        p.drawRect(QRectF(7, 9, 4, 12));
    for (int i = 0; i < level; ++i)
        p.drawRoundedRect(QRectF(7 + i * 11.5, 9, 9.5, 12), 1.5, 1.5);
    return image;
}

QImage power()
{
    QImage image = canvas(50, 30);
    QPainter p(&image);
    begin(p);
    p.setPen(QPen(Separator, 3, Qt::SolidLine, Qt::RoundCap));
    // The arc starts at 120° and sweeps 300°, ending at 60°. This leaves a 60° gap centred on the
    // top, where the vertical stroke is drawn.
    p.drawArc(QRectF(14, 4, 22, 22), 120 * 16, 300 * 16);
    p.drawLine(QPointF(25, 3), QPointF(25, 14));
    return image;
}

QImage speaker(bool on)
{
    QImage image = canvas(50, 30);
    QPainter p(&image);
    begin(p);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawPath(polygon(QRectF(8, 5, 16, 20), {{0, 0.3}, {0.4, 0.3}, {1, 0}, {1, 1}, {0.4, 0.7}, {0, 0.7}}));
    p.setBrush(Qt::NoBrush);
    // When on, two arcs of ±50° show sound. When off, a red cross is drawn to the right of the
    // speaker.
    if (on) {
        p.setPen(QPen(Separator, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(18, 9, 12, 12), -50 * 16, 100 * 16);
        p.drawArc(QRectF(16, 4, 22, 22), -50 * 16, 100 * 16);
    } else {
        p.setPen(QPen(Warn, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 10), QPointF(40, 20));
        p.drawLine(QPointF(40, 10), QPointF(30, 20));
    }
    return image;
}

// Keyboard keys, 24 x 24.
QImage key(bool caps)
{
    QImage image = canvas(24, 24);
    QPainter p(&image);
    begin(p);
    p.setPen(QPen(Ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF r(3, 3, 18, 18);
    // caps draws an outlined upward arrow and the other key draws an outlined backspace tag. Both
    // are stroked only, because the brush is cleared.
    if (caps)
        p.drawPath(polygon(r, {{0.5, 0.0}, {1.0, 0.55}, {0.72, 0.55}, {0.72, 1.0}, {0.28, 1.0}, {0.28, 0.55}, {0.0, 0.55}}));
    else
        p.drawPath(polygon(r, {{0.0, 0.5}, {0.32, 0.15}, {1.0, 0.15}, {1.0, 0.85}, {0.32, 0.85}}));
    return image;
}

QImage splash()
{
    QImage image = canvas(200, 200);
    QPainter p(&image);
    begin(p);
    // The focal point sits up and to the left of the centre, so the disc looks lit from the top
    // left.
    QRadialGradient disc(QPointF(100, 80), 70, QPointF(80, 55));
    disc.setColorAt(0, ButtonTop);
    disc.setColorAt(1, ButtonBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QPointF(100, 82), 62, 62);
    // A sine wave across the disc: the generator's output.
    QPainterPath wave;
    for (int x = 0; x <= 100; ++x) {
        // x runs from 0 to 100 and maps to pixels 50..150. The sine has a 50 px period, so it
        // makes two cycles. The sin(xπ/100) envelope is zero at both ends, so the wave starts and
        // ends on the centreline at y = 82. At x = 12.5, y ≈ 82 − 26·1·0.383 ≈ 72.
        const QPointF point(50 + x, 82 - 26 * qSin(x * 2 * M_PI / 50.0) * qSin(x * M_PI / 100.0));
        x == 0 ? wave.moveTo(point) : wave.lineTo(point);
    }
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    QFont font(FontFamily);
    font.setBold(true);
    font.setPixelSize(30);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(font);
    p.setPen(ButtonBottom);
    p.drawText(QRectF(0, 150, 200, 40), Qt::AlignCenter, QStringLiteral("ONDRA"));
    return image;
}

bool save(const QImage &image, const QDir &dir, const char *name)
{
    // Writes PNG data to name inside dir. On failure it prints the full path and returns false,
    // and the callers' && chains then stop writing further images.
    if (image.save(dir.filePath(QLatin1String(name)), "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(dir.filePath(QLatin1String(name))));
    return false;
}

bool saveButtons(const QDir &dir, int width, int height, const Symbol &symbol, const char *normal, const char *pressed)
{
    // The pressed image is drawn and saved only if the normal one was saved.
    return save(button(width, height, false, symbol), dir, normal) && save(button(width, height, true, symbol), dir, pressed);
}

bool saveStatusIcons(const QDir &dir)
{
    bool ok = save(power(), dir, "powerIcon.png");
    const char *names[] = {"battery0Icon.png", "battery1Icon.png", "battery2Icon.png", "battery3Icon.png"};
    for (int level = 0; level < 4; ++level)
        ok = ok && save(battery(level), dir, names[level]);
    return ok;
}

bool writeKavI(const QDir &dir)
{
    // The chain stops at the first failed save. Images already written stay on disk.
    return save(splash(), dir, "splashScreen.png") && saveStatusIcons(dir)
        && saveButtons(dir, 80, 80, Up, "upIcon.png", "upPressedIcon.png")
        && saveButtons(dir, 80, 80, Down, "downIcon.png", "downPressedIcon.png")
        && saveButtons(dir, 80, 80, Play, "playIcon.png", "playPressedIcon.png")
        && saveButtons(dir, 120, 80, Back, "bigBackIcon.png", "bigPressedBackIcon.png")
        && saveButtons(dir, 120, 80, Play, "bigRunIcon.png", "bigPressedRunIcon.png")
        && saveButtons(dir, 120, 80, Pause, "bigPauseIcon.png", "bigPressedPauseIcon.png")
        && saveButtons(dir, 120, 80, Plus, "bigPlusIcon.png", "bigPressedPlusIcon.png")
        && saveButtons(dir, 120, 80, Minus, "bigMinusIcon.png", "bigPressedMinusIcon.png");
}

bool writeKavIII(const QDir &dir)
{
    // Buttons here are 68 x 68, except the single-state icons at 70 x 70 and 70 x 40. Play is
    // drawn for both the play and run buttons.
    return save(splash(), dir, "splashScreen.png") && saveStatusIcons(dir)
        && save(speaker(true), dir, "speakerOnIcon.png") && save(speaker(false), dir, "speakerOffIcon.png")
        && saveButtons(dir, 68, 68, Up, "upIcon.png", "pressedUpIcon.png")
        && saveButtons(dir, 68, 68, Down, "downIcon.png", "pressedDownIcon.png")
        && saveButtons(dir, 68, 68, Play, "playIcon.png", "pressedPlayIcon.png")
        && saveButtons(dir, 68, 68, Settings, "settingsIcon.png", "pressedSettingsIcon.png")
        && saveButtons(dir, 68, 68, Edit, "editIcon.png", "pressedEditIcon.png")
        && saveButtons(dir, 68, 68, Delete, "deleteIcon.png", "pressedDeleteIcon.png")
        && saveButtons(dir, 68, 68, DeleteLine, "deleteLineIcon.png", "pressedDeleteLineIcon.png")
        && saveButtons(dir, 68, 68, Back, "backIcon.png", "pressedBackIcon.png")
        && saveButtons(dir, 68, 68, Play, "runIcon.png", "pressedRunIcon.png")
        && saveButtons(dir, 68, 68, Pause, "pauseIcon.png", "pressedPauseIcon.png")
        && saveButtons(dir, 68, 68, Plus, "plusIcon.png", "pressedPlusIcon.png")
        && saveButtons(dir, 68, 68, Minus, "minusIcon.png", "pressedMinusIcon.png")
        && saveButtons(dir, 68, 68, Next, "nextIcon.png", "pressedNextIcon.png")
        && saveButtons(dir, 68, 68, Prev, "prevIcon.png", "pressedPrevIcon.png")
        && save(button(70, 70, false, Continuity), dir, "continuityTestIcon.png")
        && save(button(70, 70, false, programSymbol(Plus)), dir, "programAddIcon.png")
        && save(button(70, 70, false, programSymbol(Edit)), dir, "programEditIcon.png")
        && save(button(70, 70, false, programSymbol(Cross)), dir, "programDeleteIcon.png")
        && save(button(70, 70, false, Info), dir, "infoIcon.png")
        && save(button(70, 40, false, textSymbol(QStringLiteral("Yes"))), dir, "yesIcon.png")
        && save(button(70, 40, false, textSymbol(QStringLiteral("No"))), dir, "noIcon.png")
        && save(button(70, 40, false, textSymbol(QStringLiteral("All"))), dir, "allIcon.png")
        && save(coil(100, 80), dir, "coilIcon.png") && save(electrodes(100, 80), dir, "electrodesIcon.png")
        && save(coil(50, 40), dir, "smallCoilIcon.png") && save(electrodes(50, 40), dir, "smallElectrodesIcon.png")
        && save(key(true), dir, "capsKey.png") && save(key(false), dir, "backKey.png");
}

bool writeStyle(const QDir &dir, KAVStyling &style)
{
    // The folder is stored as an absolute path. The splash entry is only a file name, matching the
    // image saved into that folder.
    style.setValue(KAVStyling::StyleFolder, dir.absolutePath());
    style.setValue(KAVStyling::SplashScreen, QStringLiteral("splashScreen.png"));
    style.setValue(KAVStyling::BackgroundColour, Screen);
    style.setValue(KAVStyling::SeparatorColour, Separator);
    style.setValue(KAVStyling::ListFontColour, ListText);
    style.setValue(KAVStyling::ListHighlightColour, Highlight);
    style.setValue(KAVStyling::TimeFontColour, TimeText);
    style.setValue(KAVStyling::ListFont, QFont(FontFamily, 12));
    QFont timeFont(FontFamily, 36);
    timeFont.setBold(true);
    style.setValue(KAVStyling::TimeFont, timeFont);
    QString error;
    // saveStyle reports failure through its return value and fills error. The message is printed
    // with the folder it concerns.
    if (!style.saveStyle(error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(dir.path()), qPrintable(error));
        return false;
    }
    return true;
}

// Accepts the encoded image only if isValid holds; otherwise it prints the family and the
// encoder's error text.
bool check(const char *family, const BootloaderIData &image)
{
    if (image.isValid())
        return true;
    std::fprintf(stderr, "%s sample is not accepted: %s\n", family, qPrintable(image.errorString()));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // A QGuiApplication must exist before QFont and text drawing are used, so it is created before
    // the argument check.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_styles OUTPUT_FOLDER\n");
        // Exit code 2 means wrong usage; 1 means a folder, image, style or encoder failure.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QDir kavI(out.filePath(QStringLiteral("KAV-I")));
    const QDir kavIII(out.filePath(QStringLiteral("KAV-III")));
    // mkpath creates the output folder as well as each family folder if they are missing.
    if (!out.mkpath(QStringLiteral("KAV-I")) || !out.mkpath(QStringLiteral("KAV-III"))) {
        std::fprintf(stderr, "cannot create the style folders in %s\n", argv[1]);
        return 1;
    }
    KAVStyling styleI, styleIII;
    // Images are written before the style settings, and the encoders run only after both styles
    // have been saved.
    if (!writeKavI(kavI) || !writeKavIII(kavIII) || !writeStyle(kavI, styleI) || !writeStyle(kavIII, styleIII))
        return 1;
    // KAV-III is encoded twice, with two different version pairs passed to the constructor, and
    // each result must be accepted.
    const bool ok = check("KAV-I", KAV_I_ApplicationStream(styleI))
        && check("KAV-III", KAV_III_ApplicationStream(styleIII, qMakePair(2, 0)))
        && check("KAV-III", KAV_III_ApplicationStream(styleIII, qMakePair(3, 0)));
    return ok ? 0 : 1;
}
