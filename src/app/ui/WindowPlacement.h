#pragma once
class QWidget;

// Places a window at its designed screen position with its designed outer size. The designs
// count the frame (title bar and borders), Qt sizes the client area, so the frame is taken off.
void PlaceWindow(QWidget* window, int left, int top, int outerWidth, int outerHeight);

// The windows are laid out for an 8-point face at 96 dots per inch: 11 pixels.
void UseDesignFont();
