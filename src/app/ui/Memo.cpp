/*
 * Appends text through a separate cursor and signals double-clicks after the normal handling.
 */
#include "ui/Memo.h"

#include <QTextCursor>

void Memo::AppendText(const QString& text) {
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
}

void Memo::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}
