#include "ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace {
const QStringList kFilters{"Data file (*.dat)", "Any file (*.*)"};
// The traffic log: its decoded lines as text or as CSV, told by the name's ending.
const QStringList kLogFilters{"Text file (*.txt)", "CSV file (*.csv)", "Any file (*.*)"};
// A capture of the line, for Wireshark.
const QStringList kCaptureFilters{"Capture file (*.pcapng)", "Any file (*.*)"};
}

PlatformFileDialog::PlatformFileDialog(QWidget* parent, FileDialogKind kind)
    : Parent(parent), Kind(kind),
      Filters(kind == FileDialogKind::SaveLog                                               ? kLogFilters
              : kind == FileDialogKind::SaveCapture || kind == FileDialogKind::OpenCapture ? kCaptureFilters
                                                                                           : kFilters),
      Filter(Filters.first()) {}

bool PlatformFileDialog::Execute() {
  const bool openCapture = Kind == FileDialogKind::OpenCapture;
  const bool open = Kind == FileDialogKind::Open || openCapture;
  const bool capture = Kind == FileDialogKind::SaveCapture;
  // A capture is saved like the log: the dialog asks before replacing a file.
  const bool log = Kind == FileDialogKind::SaveLog || capture;
  QFileDialog dialog(Parent, openCapture ? "Open Capture" : open ? "Open" : capture ? "Save Capture" : log ? "Save Log" : "Save As");
  dialog.setObjectName(openCapture ? "OpenCaptureDialog" : open ? "OpenDialog1" : capture ? "SaveCaptureDialog" : log ? "SaveLogDialog" : "SaveDialog1");
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // A capture to read must be there; the settings file's Open keeps its own way.
  dialog.setFileMode(openCapture ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilters(Filters);
  dialog.selectNameFilter(Filter);
  if (!open && !log) dialog.setOption(QFileDialog::DontConfirmOverwrite);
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
