// Camera keys and commands: each sends one packet with its code and no value.
#include <QPushButton>
#include <QToolButton>

#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "shell/MainWindow.h"
#include "shell/ResetQuestion.h"
#include "shell/StatusText.h"
#include "ui/HandlerGuard.h"
#include "ui/Icons.h"

void TForm1::BuildKeyButtons() {
  const auto picture = [this](const char* name, const QIcon& icon, int left, int top, const char* accessible) {
    auto* b = new QToolButton(TabSheet1);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setGeometry(left, top, 33, 26);
    b->setAccessibleName(accessible);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
  };
  Menu = picture("Menu", icons::PageWithLines(), 26, 98, "Menu");
  Menu->setIconSize(QSize(16, 16));
  Menu->setToolTip("Menu");

  const auto text = [this](const char* name, const char* caption, int left, const char* hint) {
    auto* b = new QPushButton(caption, TabSheet1);
    b->setObjectName(name);
    b->setGeometry(left, 98, 46, 26);
    b->setToolTip(hint);
    QFont bold = b->font();
    bold.setBold(true);
    b->setFont(bold);
    return b;
  };
  Button3 = text("Button3", "Title", 65, "Camera Title");
  Button4 = text("Button4", "P Zone", 117, "Privacy Zone");
  Button4->setEnabled(false);

  // The cross: up above the centre, left and right beside it, down below it.
  BitBtn2 = picture("BitBtn2", icons::TriangleUp(), 78, 163, "Up");
  BitBtn4 = picture("BitBtn4", icons::TriangleLeft(), 33, 202, "Left");
  BitBtn6 = picture("BitBtn6", icons::FilledSquare(), 78, 202, "Centre");
  BitBtn5 = picture("BitBtn5", icons::TriangleRight(), 124, 202, "Right");
  BitBtn3 = picture("BitBtn3", icons::TriangleDown(), 78, 241, "Down");

  connect(Menu, &QToolButton::clicked, this, Guarded([this] { MenuClick(Menu); }));
  connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button1Click(Button3); }));
  connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(Button4); }));
  connect(BitBtn2, &QToolButton::clicked, this, Guarded([this] { BitBtn2Click(BitBtn2); }));
  connect(BitBtn3, &QToolButton::clicked, this, Guarded([this] { BitBtn3Click(BitBtn3); }));
  connect(BitBtn4, &QToolButton::clicked, this, Guarded([this] { BitBtn4Click(BitBtn4); }));
  connect(BitBtn5, &QToolButton::clicked, this, Guarded([this] { BitBtn5Click(BitBtn5); }));
  connect(BitBtn6, &QToolButton::clicked, this, Guarded([this] { BitBtn6Click(BitBtn6); }));
  connect(Reset1, &QAction::triggered, this, Guarded([this] { Reset1Click(Reset1); }));
}

void TForm1::SendKey(std::uint8_t code) {
  SetCommand(CmdPacket, code);
  SendStep();
}

void TForm1::MenuClick(QObject* /*Sender*/) { SendKey(cmd::Menu); }
void TForm1::Button1Click(QObject* /*Sender*/) { SendKey(cmd::Title); }
void TForm1::Button4Click(QObject* /*Sender*/) { SendKey(cmd::PZone); }
void TForm1::BitBtn2Click(QObject* /*Sender*/) { SendKey(cmd::Up); }
void TForm1::BitBtn3Click(QObject* /*Sender*/) { SendKey(cmd::Down); }
void TForm1::BitBtn4Click(QObject* /*Sender*/) { SendKey(cmd::Left); }
void TForm1::BitBtn5Click(QObject* /*Sender*/) { SendKey(cmd::Right); }
void TForm1::BitBtn6Click(QObject* /*Sender*/) { SendKey(cmd::Centre); }
void TForm1::ExitSave1Click(QObject* /*Sender*/) { SendKey(cmd::ExitSave); }
void TForm1::Quit1Click(QObject* /*Sender*/) { SendKey(cmd::Cancel); }

// Reset tells the camera to reset and returns the program's own copy to the defaults; the
// defaults themselves are not written to the camera. It goes to the camera on screen, and
// only once the user said so.
void TForm1::Reset1Click(QObject* /*Sender*/) {
  if (!TakeTypedId()) return;
  if (!ConfirmReset(CameraId(CmdPacket))) {
    ShowAction(status::ResetCancelledText(CameraId(CmdPacket)));
    return;
  }
  SetCommand(CmdPacket, cmd::Reset);
  const bool sent = SendEnabled == 1 && SendCommand();
  InitData(StdData, TitleData, PZoneData);
  if (sent) LogCommand();
  DataToControls();
  DataToGrid();
}
