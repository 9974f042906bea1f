// File > New, Open..., Save and Save As...: the program's copy of the settings blocks to and
// from a ".dat" file. None of them talks to the camera.
#include <QAction>
#include <QLineEdit>

#include <optional>
#include <string>

#include "files/DatFile.h"
#include "files/DatFileIo.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "shell/MainWindow.h"
#include "shell/StatusText.h"
#include "ui/FileDialogs.h"
#include "ui/HandlerGuard.h"

void TForm1::ConnectFileCommands() {
  OpenDialog1 = std::make_unique<PlatformFileDialog>(this, FileDialogKind::Open);
  SaveDialog1 = std::make_unique<PlatformFileDialog>(this, FileDialogKind::Save);
  connect(New1, &QAction::triggered, this, Guarded([this] { New1Click(New1); }));
  connect(Open1, &QAction::triggered, this, Guarded([this] { Open1Click(Open1); }));
  connect(Save1, &QAction::triggered, this, Guarded([this] { Save1Click(Save1); }));
  connect(SaveAs1, &QAction::triggered, this, Guarded([this] { SaveAs1Click(SaveAs1); }));
}

void TForm1::New1Click(QObject* /*Sender*/) {
  InitData(StdData, TitleData, PZoneData);
  SettingsFile.New();
  Filename->setText(QString::fromStdString(SettingsFile.BoxText()));
  DataToControls();
  DataToGrid();
  ShowAction(status::NewText(CameraId(CmdPacket)));
}

void TForm1::Open1Click(QObject* /*Sender*/) {
  if (!OpenDialog1->Execute()) return;
  const std::string path = OpenDialog1->FileName;
  std::string reason;
  std::optional<DatBlocks> blocks;
  if (const std::optional<std::string> bytes = ReadFileBytes(path, reason)) {
    blocks = ParseDat(*bytes, &reason);
    if (!blocks) reason = path + ": " + reason;
  }
  // A file that is not whole is refused as a whole: the blocks stay as they were.
  if (!blocks) {
    Messages().ShowMessage("Read File Error\n" + reason);
    ShowAction(status::NotLoadedText(FileNameOf(path)));
    return;
  }
  StdData = blocks->Std;
  TitleData = blocks->Title;
  PZoneData = blocks->PZone;
  SettingsFile.Opened(path);
  Filename->setText(QString::fromStdString(SettingsFile.BoxText()));
  DataToControls();
  DataToGrid();
  ShowAction(status::LoadedText(FileNameOf(path), CameraId(CmdPacket)));
}

void TForm1::Save1Click(QObject* Sender) {
  // Nothing opened or saved yet: a name is asked for, rather than a file written somewhere
  // the user never chose.
  if (SettingsFile.SaveTarget().empty()) {
    SaveAs1Click(Sender);
    return;
  }
  std::string reason;
  const bool written = WriteDatFile(SettingsFile.SaveTarget(), DatText(StdData, TitleData, PZoneData), reason);
  if (!written) Messages().ShowError(WithFullStop(reason));
  const std::string file = FileNameOf(SettingsFile.SaveTarget());
  ShowAction(written ? status::SavedText(file) : status::NotSavedText(file));
}

void TForm1::SaveAs1Click(QObject* /*Sender*/) {
  if (!SaveDialog1->Execute()) return;
  const std::string target = SaveAsTarget(SaveDialog1->FileName);
  std::string reason;
  // A device or a FIFO of that name is not offered for replacing: it is refused.
  if (!WritableTarget(target, reason)) {
    Messages().ShowMessage("Save File Error\n" + reason);
    ShowAction(status::NotSavedText(FileNameOf(target)));
    return;
  }
  // The dialog cannot ask: the name it has is not always the name written.
  if (FileExists(target) &&
      !Messages().Confirm(FileNameOf(target) + " already exists. Replace it?\n" + target, "Replace", "Cancel")) {
    return;
  }
  if (!WriteDatFile(target, DatText(StdData, TitleData, PZoneData), reason)) {
    // Nothing changes: the box goes on naming the file Save writes.
    Messages().ShowMessage("Save File Error\n" + reason);
    ShowAction(status::NotSavedText(FileNameOf(target)));
    return;
  }
  SettingsFile.Saved(target);
  // The name as chosen, without the ".dat" that may have been added.
  Filename->setText(QString::fromStdString(FileNameOf(SaveDialog1->FileName)));
  ShowAction(status::SavedText(FileNameOf(target)));
}
