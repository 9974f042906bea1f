/*
 * Shows messages, errors and two-way questions as modal boxes over the active window. Each call
 * waits in exec until the box is closed, but Qt goes on handling events meanwhile, so timers and
 * other handlers can run before it returns.
 */
#include "ui/MessageBoxService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

void Show(QMessageBox::Icon icon, const std::string& text) {
  QMessageBox box(icon, QApplication::applicationName(), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  // Texts carry file names and file contents: never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void MessageBoxService::ShowMessage(const std::string& text) { Show(QMessageBox::NoIcon, text); }

void MessageBoxService::ShowError(const std::string& text) { Show(QMessageBox::Critical, text); }

bool MessageBoxService::Ask(const std::string& text, const std::string& yes, const std::string& no) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), QString::fromStdString(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName("Question");
  box.setTextFormat(Qt::PlainText);
  QPushButton* goAhead = box.addButton(QString::fromStdString(yes), QMessageBox::AcceptRole);
  QPushButton* stay = box.addButton(QString::fromStdString(no), QMessageBox::RejectRole);
  // Enter and Escape both land on the declining button, so agreeing takes a deliberate choice.
  box.setDefaultButton(stay);
  box.setEscapeButton(stay);
  box.exec();
  // With custom buttons the result of exec is no standard button code, so the clicked button
  // itself is compared.
  return box.clickedButton() == goAhead;
}
