#include "ui/MessageBoxService.h"

#include <QApplication>
#include <QMessageBox>

namespace {

void Show(QMessageBox::Icon icon, const std::string& text) {
  QMessageBox box(icon, QApplication::applicationName(), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

}  // namespace

void MessageBoxService::ShowMessage(const std::string& text) { Show(QMessageBox::NoIcon, text); }

void MessageBoxService::ShowError(const std::string& text) { Show(QMessageBox::Critical, text); }
