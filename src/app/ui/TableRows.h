#pragma once
// Qt's item views tell the accessibility bus nothing when their rows go (the Linux bridge
// drops the view's model-change events), so a screen reader keeps the child count it read
// last and, once there are fewer rows, asks for cells past the end by their index; Qt answers
// each with "QAccessibleTable::child: Invalid index". The view says instead, just before rows
// go, that each of their cells goes (the bridge's "children-changed:remove" on the table).

class QAbstractItemView;

// For the model the view has now; call it after the model is set.
void AnnounceRowRemovals(QAbstractItemView* view);
