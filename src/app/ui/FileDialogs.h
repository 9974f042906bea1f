#pragma once
// The open and save dialogs of the settings files. The window talks to them through this
// small interface (the chosen name in FileName, Execute to ask for one), so tests put
// scripted dialogs in their place and nothing in a test waits on a modal box.

#include <QString>
#include <QStringList>

#include <string>

class QWidget;

class FileDialog {
public:
  virtual ~FileDialog() = default;
  // Asks for a file. True when one was chosen: its full name is then in FileName. A
  // cancelled dialog gives false and leaves FileName as it was.
  virtual bool Execute() = 0;

  std::string FileName;  // the last file chosen here; empty until one is
};

enum class FileDialogKind { Open, Save, SaveLog, SaveCapture, OpenCapture };

// The platform's dialog. Filter "Data file (*.dat)" or "Any file (*.*)", the first chosen at
// the start; no default extension, so a name is taken as typed; no initial folder (the
// current one). The open dialog takes a name that does not exist (opening it then fails
// with a message); the save dialog does not ask about replacing a file, since the command
// may write another name than the one chosen (it adds ".dat") and asks itself.
class PlatformFileDialog final : public FileDialog {
public:
  PlatformFileDialog(QWidget* parent, FileDialogKind kind);
  bool Execute() override;
  // The next Execute starts in this folder rather than at the file chosen last.
  void StartIn(const std::string& folder) { StartFolder = QString::fromStdString(folder); }

private:
  QWidget* Parent;
  FileDialogKind Kind;
  QStringList Filters;
  QString Filter;  // the filter chosen last, offered again next time
  QString StartFolder;
};
