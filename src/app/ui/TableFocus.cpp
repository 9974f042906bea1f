#include "ui/TableFocus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTableWidget>

namespace {

class TableFocus final : public QObject {
public:
  explicit TableFocus(QTableWidget* table) : QObject(table), Table(table) {
    setObjectName("TableFocus");
    table->installEventFilter(this);
  }

  QPersistentModelIndex Kept;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != Table) return false;
    QItemSelectionModel* selection = Table->selectionModel();
    if (selection == nullptr) return false;
    if (event->type() == QEvent::FocusOut) {
      // A context menu of the table's own keeps the table the place of the focus.
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
      const QModelIndex current = selection->currentIndex();
      if (current.isValid()) {
        Kept = current;
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
      }
    } else if (event->type() == QEvent::FocusIn) {
      if (!selection->currentIndex().isValid() && Kept.isValid()) {
        selection->setCurrentIndex(Kept, QItemSelectionModel::NoUpdate);
      }
      Kept = QPersistentModelIndex();
    }
    return false;
  }

private:
  QTableWidget* Table;
};

// The table's own, if it has one (the class has no meta-object of its own to cast by).
TableFocus* Of(const QTableWidget* table) {
  return dynamic_cast<TableFocus*>(table->findChild<QObject*>("TableFocus", Qt::FindDirectChildrenOnly));
}

}  // namespace

void KeepFocusInTable(QTableWidget* table) {
  if (Of(table) == nullptr) new TableFocus(table);
}

int CurrentRow(const QTableWidget* table) {
  if (table->currentRow() >= 0) return table->currentRow();
  const TableFocus* focus = Of(table);
  return focus != nullptr && focus->Kept.isValid() ? focus->Kept.row() : -1;
}
