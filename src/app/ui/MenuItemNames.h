#pragma once
// Menu items whose captions are padded with blanks (to widen their menu as designed: "Save
// As...     ") are named to screen readers by the caption without the padding. Qt names a
// menu item by its caption as it stands and has no separate name for it, so such an item
// gets an accessible interface of our own: the same role, states, shortcut and press action
// as Qt's, only its name trimmed. Every other item keeps Qt's.

#include <QString>

// Installs the interface once, for every padded menu item from then on.
void NameMenuItemsWithoutPadding();
// What a screen reader is told a control with this caption is called: "&&" as "&", the other
// '&' (the access key's mark) dropped, the blanks around it gone.
QString CaptionName(const QString& caption);
