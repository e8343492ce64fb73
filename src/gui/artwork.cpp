/*
 * Paints the toolbar buttons, the program icon and the splash picture into pixmaps at run time.
 * ToolbarIcon hands a transparent square to Draw, which paints the editing and help pictures
 * itself and passes the page arrows to DrawArrow. Sheet is shared by several buttons and the
 * program icon, which in turn is part of the splash picture. Shapes are laid down back to front,
 * so the order of the calls decides what covers what. The pictures are pixmaps, so a
 * QGuiApplication has to exist before they are asked for.
 */
#include "gui/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

constexpr int kTool = 32;  // drawn at 32 x 32, scaled by the toolbar

const QColor kInk(40, 44, 52);
const QColor kPaper(250, 250, 244);
const QColor kAccent(32, 110, 170);
const QColor kWarm(196, 120, 38);

// Draws a ruled sheet with its upper right corner cut off. It leaves the accent pen and the paper
// brush set in the painter, so a caller that wants others has to set them afterwards.
void Sheet(QPainter& p, QRectF r)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 6, r.top());
    path.lineTo(r.right(), r.top() + 6);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(kAccent, 1.2));
    // The rules start 8 below the top and stop short of the bottom edge: a sheet from y = 3 to 23
    // gets them at 11, 15 and 19.
    for (qreal y = r.top() + 8; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 4, y));
}

// The upright side stands at x from y = 8 to 24 and the tip lies 10 further in the direction of
// dir, so -1 points left. Pen and brush are the caller's.
void Triangle(QPainter& p, qreal x, qreal dir)  // dir +1 points right
{
    QPolygonF t;
    t << QPointF(x, 16 - 8) << QPointF(x + dir * 10, 16) << QPointF(x, 16 + 8);
    p.drawPolygon(t);
}

void DrawArrow(QPainter& p, ToolIcon which)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kAccent);
    switch (which) {
    case ToolIcon::FirstPage:
        p.drawRect(QRectF(6, 8, 3, 16));
        // The tips land at x = 11 and 17, right of the bar that ends at 9; the second triangle
        // overlaps the first. LastPage is the mirror image.
        Triangle(p, 21, -1);
        Triangle(p, 27, -1);
        break;
    case ToolIcon::PrevPage:
        Triangle(p, 21, -1);
        break;
    case ToolIcon::NextPage:
        Triangle(p, 11, 1);
        break;
    case ToolIcon::LastPage:
        Triangle(p, 5, 1);
        Triangle(p, 11, 1);
        p.drawRect(QRectF(23, 8, 3, 16));
        break;
    default:
        break;
    }
}

void Draw(QPainter& p, ToolIcon which)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case ToolIcon::Save:
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(kInk);
        p.drawRect(QRectF(18, 6, 3, 5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(8, 17, 16, 11));
        break;
    case ToolIcon::Cut:
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(10, 4), QPointF(20, 20));
        p.drawLine(QPointF(22, 4), QPointF(12, 20));
        p.setBrush(kWarm);
        p.drawEllipse(QPointF(10, 24), 4.5, 4.5);
        p.drawEllipse(QPointF(22, 24), 4.5, 4.5);
        break;
    case ToolIcon::Copy:
        Sheet(p, QRectF(4, 3, 16, 20));
        // Drawn second and shifted by 8 and 6, so it covers part of the first sheet and looks as
        // if it lies on top.
        Sheet(p, QRectF(12, 9, 16, 20));
        break;
    case ToolIcon::Paste:
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(kWarm);
        p.drawRoundedRect(QRectF(5, 5, 20, 24), 2, 2);
        p.setBrush(kInk);
        p.drawRect(QRectF(11, 3, 8, 5));
        Sheet(p, QRectF(13, 12, 15, 18));
        break;
    case ToolIcon::Print:
        p.setPen(QPen(kInk, 1.5));
        Sheet(p, QRectF(9, 3, 14, 12));
        p.setBrush(QColor(170, 174, 182));
        p.drawRoundedRect(QRectF(3, 13, 26, 11), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(9, 20, 14, 9));
        p.setBrush(QColor(60, 200, 90));
        p.drawEllipse(QPointF(25, 16.5), 1.5, 1.5);
        break;
    case ToolIcon::HelpIndex: {
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        QFont f("Serif");
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kPaper);
        p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, "?");
        break;
    }
    // What has no case above goes to DrawArrow, which draws nothing for a value it does not know
    // either; such an icon stays transparent.
    default:
        DrawArrow(p, which);
        break;
    }
}

}  // namespace

QIcon ToolbarIcon(ToolIcon which)
{
    QPixmap pm(kTool, kTool);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    Draw(p, which);
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pm);
}

QPixmap ProgramIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture is laid out on a 64 x 64 square and scaled: at size 96 the factor is 1.5, and
    // the sheet of 36 x 48 comes out as 54 x 72. The 64.0 keeps the division from being cut to a
    // whole number.
    p.scale(size / 64.0, size / 64.0);
    // A log page (ruled sheet) under a magnifying lens.
    Sheet(p, QRectF(8, 4, 36, 48));
    p.setPen(QPen(kInk, 5));
    // The handle starts just inside the lens's rim and is drawn first, so that the lens covers its
    // end.
    p.drawLine(QPointF(44, 44), QPointF(58, 58));
    p.setPen(QPen(kInk, 3));
    // The alpha of 170 lets the ruled sheet show through the glass.
    p.setBrush(QColor(200, 230, 250, 170));
    p.drawEllipse(QPointF(36, 36), 13, 13);
    return pm;
}

QPixmap SplashPicture()
{
    const int w = 420, h = 240;
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(22, 58, 92));
    g.setColorAt(1, QColor(10, 24, 40));
    // Covers the whole pixmap with opaque colour, so no clearing is needed first.
    p.fillRect(0, 0, w, h, g);
    // Rows of a page: faint hexadecimal columns in the background.
    QFont mono("Monospace");
    // If the named family is missing, the hint steers Qt to another typewriter font, so the
    // columns still line up.
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(11);
    p.setFont(mono);
    p.setPen(QColor(90, 140, 190, 90));
    for (int y = 16, r = 0; y < h; y += 14, ++r) {
        QString line;
        // A made-up pattern, not data: row 1, column 2 gives 37 + 22 = 59, shown as "3b". The mask
        // keeps a value to two digits: row 7, column 0 gives 259, shown as "03".
        for (int c = 0; c < 16; ++c)
            line += QString("%1 ").arg((r * 37 + c * 11) & 0xff, 2, 16, QChar('0'));
        p.drawText(12, y, line);
    }
    // At 96 pixels wide the icon ends at x = 124, clear of the text that starts at 140.
    p.drawPixmap(28, 70, ProgramIcon(96));
    QFont title("Sans");
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(240, 244, 250));
    p.drawText(QRect(140, 70, 270, 50), Qt::AlignLeft | Qt::AlignVCenter, "Tessarok");
    QFont sub("Sans");
    sub.setPixelSize(14);
    p.setFont(sub);
    p.setPen(QColor(200, 214, 230));
    p.drawText(QRect(142, 122, 270, 22), Qt::AlignLeft | Qt::AlignVCenter, "KELVORIN Tessarok");
    p.drawText(QRect(142, 144, 270, 22), Qt::AlignLeft | Qt::AlignVCenter, TESSAROK_VERSION_TEXT);
    p.setPen(QPen(kWarm, 3));
    p.drawLine(142, 172, 392, 172);
    return pm;
}
