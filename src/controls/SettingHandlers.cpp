// The setting controls' handlers: each applies its enabling rule, sends its register's new
// value, keeps it in the standard block and refreshes the byte list.
#include <algorithm>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "controls/SettingRules.h"
#include "protocol/CmdPacket.h"
#include "protocol/IntegerText.h"
#include "shell/MainWindow.h"
#include "ui/ClickGroupBox.h"
#include "ui/FocusExit.h"
#include "ui/HandlerGuard.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

// Register addresses, which are also the command codes; the block index is the address less 0x7F.
namespace reg {
constexpr std::uint8_t SYNC = 0x80, VPhase = 0x81, SHUT = 0x83, AES_M = 0x84, BrightNight = 0x85,
                       BrightDay = 0x86, BLC = 0x87, BLCLevel = 0x88, AGC = 0x89, ApertureH = 0x8A,
                       ApertureV = 0x8B, GAMMA = 0x8C, Pedestal = 0x8D, Chroma = 0x8E, WB = 0x90, ATW = 0x91,
                       RGain = 0x92, BGain = 0x93, SET = 0x94, CK = 0x95, DN = 0x96, DN_L = 0x97;
}
constexpr std::size_t IndexOf(std::uint8_t code) { return static_cast<std::size_t>(code - 0x7F); }

std::uint8_t Value(const RadioGroup* group) { return settings::ValueOf(group->ItemIndex()); }

}  // namespace

void TForm1::ConnectSettingHandlers() {
  const auto click = [this](RadioGroup* group, void (TForm1::*handler)(QObject*)) {
    connect(group, &RadioGroup::Click, this, Guarded([this, group, handler] { (this->*handler)(group); }));
  };
  const auto change = [this](TrackBar* bar, void (TForm1::*handler)(QObject*)) {
    connect(bar, &TrackBar::Change, this, Guarded([this, bar, handler] { (this->*handler)(bar); }));
  };
  click(SYNC, &TForm1::SYNCClick);
  click(SHUT, &TForm1::SHUTClick);
  click(AES_M, &TForm1::AES_MClick);
  click(BLC, &TForm1::BLCClick);
  click(AGC, &TForm1::AGCClick);
  click(GAMMA, &TForm1::GAMMAClick);
  click(WB, &TForm1::WBClick);
  click(ATW, &TForm1::ATWClick);
  click(DN, &TForm1::DNClick);
  click(CK, &TForm1::CKClick);
  click(BURST, &TForm1::BURSTClick);
  click(DN_L, &TForm1::DN_LClick);
  change(TrackBar1, &TForm1::TrackBar1Change);
  change(TrackBar2, &TForm1::TrackBar2Change);
  change(TrackBar3, &TForm1::TrackBar3Change);
  change(TrackBar4, &TForm1::TrackBar4Change);
  change(TrackBar5, &TForm1::TrackBar5Change);
  change(TrackBar6, &TForm1::TrackBar6Change);
  change(TrackBar7, &TForm1::TrackBar7Change);
  change(TrackBar8, &TForm1::TrackBar8Change);
  change(TrackBar9, &TForm1::TrackBar9Change);
  change(TrackBar10, &TForm1::TrackBar10Change);
  connect(GroupBox6, &ClickGroupBox::Click, this, Guarded([this] { BLCClick(GroupBox6); }));
  connect(BitBtn7, &QPushButton::clicked, this, Guarded([this] { BitBtn7Click(BitBtn7); }));
  connect(SET, &QPushButton::clicked, this, Guarded([this] { SETClick(SET); }));
  // The phase typed into the box takes effect when the box is left, before OK's click.
  new FocusExit(Edit1, [this] { RunGuarded([this] { Edit1Exit(Edit1); }); });
}

void TForm1::SendStep() {
  if (SendEnabled == 1 && SendCommand()) LogCommand();
}

void TForm1::SendSetting(std::uint8_t code, std::uint8_t value, std::size_t index) {
  SetCommand(CmdPacket, code, value);
  SendStep();
  StdData[index] = CmdPacket[4];
  DataToGrid();
}

void TForm1::ThinnedChange(const TrackBar* bar, std::uint8_t code, std::size_t index) {
  const settings::ThinStep step = settings::Thin(ChangeCount);
  if (step.Sends) {
    SetCommand(CmdPacket, code, settings::ValueOf(bar->Position()));
    SendStep();
    StdData[index] = CmdPacket[4];
  }
  ChangeCount = step.CountAfter;
  DataToGrid();
}

// Sync: the vertical phase is usable only in "Line Lock" mode.
void TForm1::SYNCClick(QObject* /*Sender*/) {
  const bool lineLock = SYNC->ItemIndex() == 1;
  GroupBox3->setEnabled(lineLock);
  TrackBar2->setEnabled(lineLock);
  SendSetting(reg::SYNC, Value(SYNC), IndexOf(reg::SYNC));
}

void TForm1::Edit1Exit(QObject* /*Sender*/) {
  // A text that is not a whole number throws: the error box shows it, nothing changes.
  const long long typed = IntegerFromText(Edit1->text().toStdString());
  TrackBar2->SetPosition(static_cast<int>(std::clamp<long long>(typed, 0, settings::kVPhaseMax)));
}

void TForm1::TrackBar2Change(QObject* /*Sender*/) { Edit1->setText(QString::number(TrackBar2->Position())); }

// OK sends the phase as one command: its low byte, and its high part in the extension byte.
void TForm1::BitBtn7Click(QObject* /*Sender*/) {
  const settings::VPhaseBytes phase = settings::ToVPhaseBytes(TrackBar2->Position());
  SetCommand(CmdPacket, reg::VPhase, phase.Value, phase.Extension);
  SendStep();
  StdData[IndexOf(reg::VPhase)] = CmdPacket[4];
  StdData[IndexOf(reg::VPhase) + 1] = CmdPacket[5];
  DataToGrid();
}

void TForm1::SHUTClick(QObject* /*Sender*/) {
  AES_M->setEnabled(SHUT->ItemIndex() == SHUT->Count() - 1);  // "AES"
  SendSetting(reg::SHUT, Value(SHUT), IndexOf(reg::SHUT));
}

void TForm1::AES_MClick(QObject* /*Sender*/) { SendSetting(reg::AES_M, Value(AES_M), IndexOf(reg::AES_M)); }

void TForm1::TrackBar1Change(QObject* /*Sender*/) { ThinnedChange(TrackBar1, reg::BrightDay, IndexOf(reg::BrightDay)); }

void TForm1::TrackBar4Change(QObject* /*Sender*/) {
  ThinnedChange(TrackBar4, reg::BrightNight, IndexOf(reg::BrightNight));
}

// Also the click of the "Backlight  Level" group: sends the backlight window again.
void TForm1::BLCClick(QObject* /*Sender*/) {
  TrackBar3->setEnabled(BLC->ItemIndex() != 0);  // not "OFF"
  SendSetting(reg::BLC, Value(BLC), IndexOf(reg::BLC));
}

void TForm1::TrackBar3Change(QObject* /*Sender*/) { ThinnedChange(TrackBar3, reg::BLCLevel, IndexOf(reg::BLCLevel)); }

void TForm1::AGCClick(QObject* /*Sender*/) { SendSetting(reg::AGC, Value(AGC), IndexOf(reg::AGC)); }

void TForm1::GAMMAClick(QObject* /*Sender*/) { SendSetting(reg::GAMMA, Value(GAMMA), IndexOf(reg::GAMMA)); }

void TForm1::TrackBar5Change(QObject* /*Sender*/) { ThinnedChange(TrackBar5, reg::ApertureH, IndexOf(reg::ApertureH)); }

void TForm1::TrackBar6Change(QObject* /*Sender*/) { ThinnedChange(TrackBar6, reg::ApertureV, IndexOf(reg::ApertureV)); }

void TForm1::TrackBar7Change(QObject* /*Sender*/) { ThinnedChange(TrackBar7, reg::Pedestal, IndexOf(reg::Pedestal)); }

void TForm1::TrackBar8Change(QObject* /*Sender*/) { ThinnedChange(TrackBar8, reg::Chroma, IndexOf(reg::Chroma)); }

// White balance: the "MWB" group stays usable; which of its parts are depends on the mode.
void TForm1::WBClick(QObject* /*Sender*/) {
  GroupBox10->setEnabled(true);
  ATW->setEnabled(false);
  TrackBar9->setEnabled(false);
  TrackBar10->setEnabled(false);
  SET->setEnabled(false);
  switch (WB->ItemIndex()) {
    case 0: ATW->setEnabled(true); break;
    case 1:
      TrackBar9->setEnabled(true);
      TrackBar10->setEnabled(true);
      break;
    case 2: SET->setEnabled(true); break;
    default: break;
  }
  SendSetting(reg::WB, Value(WB), IndexOf(reg::WB));
}

void TForm1::ATWClick(QObject* /*Sender*/) { SendSetting(reg::ATW, Value(ATW), IndexOf(reg::ATW)); }

void TForm1::TrackBar9Change(QObject* /*Sender*/) { ThinnedChange(TrackBar9, reg::RGain, IndexOf(reg::RGain)); }

void TForm1::TrackBar10Change(QObject* /*Sender*/) { ThinnedChange(TrackBar10, reg::BGain, IndexOf(reg::BGain)); }

void TForm1::SETClick(QObject* /*Sender*/) { SendSetting(reg::SET, 0, IndexOf(reg::SET)); }

// Day/night: "Fuzzy" uses the colour killer and the level, "IR Pass" the burst.
void TForm1::DNClick(QObject* /*Sender*/) {
  ApplyDayNightRule();
  SendSetting(reg::DN, Value(DN), IndexOf(reg::DN));
}

void TForm1::CKClick(QObject* /*Sender*/) { SendSetting(reg::CK, Value(CK), IndexOf(reg::CK)); }

// The burst shares the colour killer's register.
void TForm1::BURSTClick(QObject* /*Sender*/) { SendSetting(reg::CK, Value(BURST), IndexOf(reg::CK)); }

void TForm1::DN_LClick(QObject* /*Sender*/) { SendSetting(reg::DN_L, Value(DN_L), IndexOf(reg::DN_L)); }
