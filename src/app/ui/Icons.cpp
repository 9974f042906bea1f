/*
 * Draws small icons with QPainter and loads others from PNG resources. Paint sets up a transparent
 * square pixmap and runs a drawing callback on it; Triangle and the functions for single pictures
 * supply the callbacks, in pixels of a 16 or 20 pixel square. Svg only attaches resource files to
 * an icon. Each call builds its icon anew, as nothing is cached here.
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <functional>

namespace {

QIcon Paint(int size, const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined contents; without this fill the unpainted parts would show garbage.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  // The painter has to let go of the pixmap before the icon takes it.
  p.end();
  return QIcon(pixmap);
}

QIcon Triangle(const QPolygonF& points) {
  // Capturing by reference is fine because Paint runs the callback before it returns.
  return Paint(20, [&points](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawPolygon(points);
  });
}

// A picture drawn as SVG, rendered at build time at the tool bar's sizes.
QIcon Svg(const char* name) {
  QIcon icon;
  // The first arg fills %1 and the second %2: "reset" gives :/icons/reset-16.png and
  // :/icons/reset-32.png.
  for (const int size : {16, 32}) icon.addFile(QString(":/icons/%1-%2.png").arg(name).arg(size), QSize(size, size));
  return icon;
}

}  // namespace

namespace icons {

QIcon Factory() { return Svg("reset"); }
QIcon TrafficWindow() { return Svg("send-data"); }
QIcon MenuExitSave() { return Svg("exit-save"); }
QIcon MenuCancel() { return Svg("cancel"); }

QIcon Door() {
  return Paint(16, [](QPainter& p) {
    // Frame, the door standing open, and its knob.
    p.setPen(QPen(QColor(60, 40, 20), 1));
    p.setBrush(QColor(235, 235, 235));
    // Half-pixel corners keep one-pixel lines sharp under antialiasing: the left edge at x = 3.5
    // covers exactly the pixel column from 3 to 4.
    p.drawRect(QRectF(3.5, 1.5, 10, 13));
    p.setBrush(QColor(160, 100, 40));
    QPolygonF leaf;
    leaf << QPointF(3.5, 1.5) << QPointF(9.5, 3.5) << QPointF(9.5, 15.5) << QPointF(3.5, 14.5);
    p.drawPolygon(leaf);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 220, 60));
    p.drawEllipse(QPointF(8, 9), 1, 1);
  });
}

QIcon TriangleUp() { return Triangle(QPolygonF({QPointF(10, 3), QPointF(18, 16), QPointF(2, 16)})); }
QIcon TriangleDown() { return Triangle(QPolygonF({QPointF(2, 4), QPointF(18, 4), QPointF(10, 17)})); }
QIcon TriangleLeft() { return Triangle(QPolygonF({QPointF(3, 10), QPointF(16, 2), QPointF(16, 18)})); }
QIcon TriangleRight() { return Triangle(QPolygonF({QPointF(4, 2), QPointF(17, 10), QPointF(4, 18)})); }

QIcon FilledSquare() {
  return Paint(20, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(QRectF(5, 5, 10, 10));
  });
}

QIcon PageWithLines() {
  return Paint(16, [](QPainter& p) {
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 0.5, 11, 15));
    p.setPen(QPen(QColor(0, 0, 128), 1));
    // Five lines, at y = 4.5, 6.5, 8.5, 10.5 and 12.5.
    for (int y = 4; y <= 12; y += 2) p.drawLine(QPointF(4.5, y + 0.5), QPointF(11.5, y + 0.5));
  });
}

QIcon BlankPage() {
  return Paint(16, [](QPainter& p) {
    // A sheet with its top right corner folded.
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(Qt::white);
    QPolygonF sheet;
    sheet << QPointF(2.5, 0.5) << QPointF(10.5, 0.5) << QPointF(13.5, 3.5) << QPointF(13.5, 15.5) << QPointF(2.5, 15.5);
    p.drawPolygon(sheet);
    // Adds only the two inner edges of the fold; its slanted edge is already part of the sheet's
    // outline.
    p.drawPolyline(QPolygonF({QPointF(10.5, 0.5), QPointF(10.5, 3.5), QPointF(13.5, 3.5)}));
  });
}

QIcon Folder() {
  return Paint(16, [](QPainter& p) {
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(240, 200, 80));
    QPolygonF back;
    back << QPointF(0.5, 3.5) << QPointF(5.5, 3.5) << QPointF(7.5, 5.5) << QPointF(14.5, 5.5) << QPointF(14.5, 13.5)
         << QPointF(0.5, 13.5);
    p.drawPolygon(back);
    // The front leaf, opened towards the viewer.
    p.setBrush(QColor(250, 222, 120));
    QPolygonF front;
    front << QPointF(2.5, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5) << QPointF(0.5, 13.5);
    // Painted last, so it hides the back from y = 7.5 down.
    p.drawPolygon(front);
  });
}

QIcon Diskette() {
  return Paint(16, [](QPainter& p) {
    p.setPen(QPen(QColor(20, 30, 80), 1));
    p.setBrush(QColor(40, 60, 150));
    QPolygonF body;
    body << QPointF(0.5, 0.5) << QPointF(13.5, 0.5) << QPointF(15.5, 2.5) << QPointF(15.5, 15.5) << QPointF(0.5, 15.5);
    p.drawPolygon(body);
    // Without a pen, whole coordinates fill whole pixels: the first rectangle covers x 4 to 12 and
    // y 1 to 6.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(4, 1, 8, 5));  // the shutter
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 9, 10, 6));  // the label
    p.setBrush(QColor(40, 60, 150));
    p.drawRect(QRectF(9, 2, 2, 3));
  });
}

QIcon Tick() {
  return Paint(16, [](QPainter& p) {
    // The round ends reach 1.1 pixels past the points, to x = 14.6 at the right, still inside the
    // 16.
    p.setPen(QPen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
  });
}

}  // namespace icons
