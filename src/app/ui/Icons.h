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
// The file commands' and OK's pictures, drawn here rather than taken from the desktop's icon
// theme: looking a theme up costs the start-up more than drawing all of them.
QIcon BlankPage();     // New File
QIcon Folder();        // Open File
QIcon Diskette();      // Save File
QIcon Tick();          // OK of the vertical phase

// Drawn as SVG and rendered at the tool bar's sizes when the program is built. None may pass for a standard picture of
// another meaning: Reset is no "refresh", Exit & Save and Cancel are camera commands, not a
// dialog's OK and Cancel.
QIcon Factory();       // Reset: the camera's factory settings
QIcon TrafficWindow(); // Send Data: the "Receive & Send" window
QIcon MenuExitSave();  // Exit & Save: leave the camera's menu keeping what was set
QIcon MenuCancel();    // Cancel: leave the camera's menu turning back
}  // namespace icons
