#include "ui/TableRows.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAccessible>

namespace {

void Gone(QAccessibleInterface* cell) {
  if (cell == nullptr) return;
  QAccessibleEvent event(cell, QAccessible::ObjectDestroyed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void AnnounceRowRemovals(QAbstractItemView* view) {
  QAbstractItemModel* model = view->model();
  if (model == nullptr) return;
  // Before the rows go, while their cells can still be named. (A reorder event for the table
  // would be one signal, but Qt 6.4's bridge sends its children-changed with a malformed
  // signature that the readers' library drops.)
  QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, view,
                   [view, model](const QModelIndex& parent, int first, int last) {
                     if (!QAccessible::isActive() || parent != view->rootIndex()) return;
                     QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
                     QAccessibleTableInterface* cells = table != nullptr ? table->tableInterface() : nullptr;
                     if (cells == nullptr) return;
                     const int columns = model->columnCount(parent);
                     for (int row = first; row <= last; ++row) {
                       // The row's header comes just before its first cell among the table's children.
                       QAccessibleInterface* firstCell = columns > 0 ? cells->cellAt(row, 0) : nullptr;
                       const int header = firstCell != nullptr ? table->indexOfChild(firstCell) - 1 : -1;
                       if (header >= 0) {
                         QAccessibleInterface* h = table->child(header);
                         if (h != nullptr && h->role() == QAccessible::RowHeader) Gone(h);
                       }
                       for (int column = 0; column < columns; ++column) Gone(cells->cellAt(row, column));
                     }
                   });
}
