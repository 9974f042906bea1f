#include "ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace {
const QStringList kFilters{"Data file (*.dat)", "Any file (*.*)"};
}

PlatformFileDialog::PlatformFileDialog(QWidget* parent, FileDialogKind kind)
    : Parent(parent), Kind(kind), Filter(kFilters.first()) {}

bool PlatformFileDialog::Execute() {
  const bool open = Kind == FileDialogKind::Open;
  QFileDialog dialog(Parent, open ? "Open" : "Save As");
  dialog.setObjectName(open ? "OpenDialog1" : "SaveDialog1");
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(kFilters);
  dialog.selectNameFilter(Filter);
  if (!open) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!StartFolder.isEmpty()) {
    dialog.setDirectory(StartFolder);
    StartFolder.clear();
  } else if (!FileName.empty()) {
    dialog.selectFile(QString::fromStdString(FileName));
  }

  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
  FileName = QDir::toNativeSeparators(chosen.first()).toStdString();
  Filter = dialog.selectedNameFilter();
  return true;
}
