// The main window's command packet: the send step and the camera ID entry.
#include <QLineEdit>

#include "protocol/CmdPacket.h"
#include "shell/Unit1.h"

void TForm1::SendCommand() {
  if (SendEnabled == 1) Comm1->OutputByte(CmdPacket);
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
