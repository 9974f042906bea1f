/*
 * Shows modal message boxes over the active window and brings back the user's answer. ShowMessage
 * and ShowError share Show and differ only in the icon, while Ask builds its own box with two
 * named buttons. Each call blocks until its box is closed.
 */
#include "ui/MessageBoxService.h"

#include "ui/FocusReturn.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {

void Show(QMessageBox::Icon icon, const std::string& text) {
  // Declared before the box, so it is destroyed after it and returns the focus once the box is
  // gone.
  const FocusReturn focus;
  QMessageBox box(icon, QApplication::applicationName(), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  // Texts carry file names and file contents: never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void MessageBoxService::ShowMessage(const std::string& text) { Show(QMessageBox::NoIcon, text); }

void MessageBoxService::ShowError(const std::string& text) { Show(QMessageBox::Critical, text); }

MessageService::Answer MessageBoxService::Ask(const Question& question) {
  const FocusReturn focus;
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), QString::fromStdString(question.Text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName("Question");
  box.setTextFormat(Qt::PlainText);  // file names are not markup
  QPushButton* yes = box.addButton(QString::fromStdString(question.Yes), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(QString::fromStdString(question.No), QMessageBox::RejectRole);
  // Enter and Escape both give No.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  if (!question.DoNotAsk.empty()) box.setCheckBox(new QCheckBox(QString::fromStdString(question.DoNotAsk)));
  box.exec();
  Answer answer;
  answer.Yes = box.clickedButton() == yes;
  // Read whichever button was pressed, so a No can carry it too.
  answer.DoNotAskAgain = box.checkBox() != nullptr && box.checkBox()->isChecked();
  return answer;
}
