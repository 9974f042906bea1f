#pragma once
// A table's current cell is what a screen reader is told has the focus: Qt's cell reports
// itself focused while it is the current one, whether or not its table has the focus. Once
// the focus has gone on to a button, the reader would see two focused controls. The table
// lets go of its current cell when the focus leaves it and takes the same cell back when the
// focus returns (the selection stays as it was throughout); CurrentRow gives that row either
// way, for the buttons beside the table that act on it.

class QTableWidget;

void KeepFocusInTable(QTableWidget* table);
// The table's current row, or the one it will take back with the focus; -1 when none.
int CurrentRow(const QTableWidget* table);
