#pragma once
// The program's identity on the desktop.

#include <QIcon>

// The application icon in every size rendered from data/orvane.svg at build time.
QIcon AppIcon();

// Gives every window (the main window, the side windows, every dialog) the application icon,
// and names the desktop entry the windows belong to, so that a desktop shows that entry's
// name and icon for them. Call once, after the QApplication is made.
void UseAppIcon();
