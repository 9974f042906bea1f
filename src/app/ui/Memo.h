#pragma once
// A multi-line text box that reports double-clicks.
#include <QPlainTextEdit>

class Memo : public QPlainTextEdit {
  Q_OBJECT

public:
  using QPlainTextEdit::QPlainTextEdit;

  // Appends text at the end without moving the user's cursor; a view at the end follows it.
  void AppendText(const QString& text);
  void Clear() { clear(); }

signals:
  void DoubleClicked();

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
