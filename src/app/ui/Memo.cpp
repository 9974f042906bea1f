#include "ui/Memo.h"

#include <QScrollBar>
#include <QTextCursor>

void Memo::AppendText(const QString& text) {
  // As a terminal does: a view at the end follows the newest text; one the user scrolled
  // back stays where it is.
  QScrollBar* bar = verticalScrollBar();
  const bool following = bar->value() == bar->maximum();
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  if (following) bar->setValue(bar->maximum());
}

void Memo::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}
