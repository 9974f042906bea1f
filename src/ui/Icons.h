#pragma once
// Small pictures of our own for buttons whose meaning no standard icon carries. Qt derives the
// greyed picture of the disabled state from each.
#include <QIcon>

namespace icons {
QIcon Door();         // Exit: leaves the program
QIcon TriangleUp();
QIcon TriangleDown();
QIcon TriangleLeft();
QIcon TriangleRight();
QIcon FilledSquare();  // the centre key
QIcon PageWithLines(); // the camera's menu
}  // namespace icons
