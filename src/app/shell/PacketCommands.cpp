// The main window's command packet: the send step. (The camera ID box is the shell's.)
#include "protocol/CmdPacket.h"
#include "shell/MainWindow.h"
#include "shell/StatusText.h"

bool TForm1::SendCommand() { return GiveCommand().Logged; }

TForm1::Given TForm1::GiveCommand() {
  if (SendEnabled != 1) return {};
  // A command given while the ID box still holds an edited text goes to that ID, or nowhere.
  if (!TakeTypedId()) return {};
  // A closed port is reported by the component and the command still counts as given (it is
  // logged); a write that fails on the open port did not go out and must not pass for sent,
  // nor one that meets a port whose line went away and is being reopened.
  // So is one given while the port is still being opened.
  // A port that never opened is a closed one, though it is tried again meanwhile.
  const bool open = Comm1->PortOpen();
  const bool connecting = Comm1->Line().Connecting();
  const bool written = Comm1->OutputByte(CmdPacket);
  const bool lost = Comm1->Line().Lost() && !Comm1->Line().NeverOpened();
  const status::Sending how = written             ? status::Sending::Sent
                             : lost              ? status::Sending::PortLost
                             : connecting        ? status::Sending::PortConnecting
                             : open              ? status::Sending::WriteFailed
                                                 : status::Sending::PortClosed;
  ShowAction(status::CommandText(CmdPacket[3], CmdPacket[4], CmdPacket[5], CameraId(CmdPacket), how));
  return {written || (!open && !connecting && !lost), written};
}
