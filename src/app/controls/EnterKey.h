#pragma once
// Enter (or Return) on a focused push or tool button presses it, as Space does: the click comes
// when the key is let go. Qt gives a button that only inside dialogs; the main window's key
// and setting buttons want it too.
class QWidget;

// Every push and tool button under root, as they are now.
void PressButtonsOnEnter(QWidget* root);
