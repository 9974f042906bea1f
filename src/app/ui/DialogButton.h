#pragma once
// A tool window's push button. It is never the dialog's default button, so Enter in one of the
// window's boxes does that box's own thing (start a scan, fill the table) and presses nothing.

#include <QBoxLayout>
#include <QPushButton>
#include <QString>

inline QPushButton* DialogButton(QWidget* owner, const char* name, const QString& caption,
                                 QBoxLayout* row = nullptr) {
  auto* b = new QPushButton(caption, owner);
  b->setObjectName(name);
  b->setAutoDefault(false);
  if (row != nullptr) row->addWidget(b);
  return b;
}
