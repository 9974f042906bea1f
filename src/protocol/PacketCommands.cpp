// The main window's command packet: the send step and the camera ID entry.
#include <QLineEdit>

#include "protocol/CmdPacket.h"
#include "shell/MainWindow.h"

bool TForm1::SendCommand() {
  if (SendEnabled != 1) return false;
  // A closed port is reported by the component and the command still counts as given (it is
  // logged); a write that fails on the open port did not go out and must not pass for sent.
  const bool open = Comm1->PortOpen();
  return Comm1->OutputByte(CmdPacket) || !open;
}

void TForm1::ID_NumExit(QObject* /*Sender*/) {
  // A text that is not a whole number throws: the error box shows it and the ID stays.
  const std::optional<int> id = CameraIdFromText(ID_Num->text().toStdString());
  if (id) {
    SetCameraId(CmdPacket, *id);
  } else {
    ID_Num->setText("0");
  }
}
