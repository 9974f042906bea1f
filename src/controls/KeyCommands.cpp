// Camera keys and commands: each sends one packet with its code and no value.
#include "protocol/CmdPacket.h"
#include "shell/Unit1.h"

void TForm1::SendKey(std::uint8_t code) {
  SetCommand(CmdPacket, code);
  SendCommand();
  LogCommand();
}

void TForm1::ExitSave1Click(QObject* /*Sender*/) { SendKey(cmd::ExitSave); }

void TForm1::Quit1Click(QObject* /*Sender*/) { SendKey(cmd::Cancel); }
