// The setting controls' handlers: each applies its enabling rule, sends its register's new
// value, keeps it in the standard block and refreshes the byte list.
#include <algorithm>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "controls/EnterKey.h"
#include "controls/SettingRules.h"
#include "protocol/SettingCommand.h"
#include "protocol/IntegerText.h"
#include "shell/MainWindow.h"
#include "ui/ClickGroupBox.h"
#include "ui/FocusExit.h"
#include "ui/HandlerGuard.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

using settings::Named;

std::uint8_t Value(const settings::Setting& s, const RadioGroup* group) {
  return static_cast<std::uint8_t>(settings::ValueOfPosition(s, group->ItemIndex()));
}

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
  // Enter in the box does what a click on OK does: the box's exit, then OK.
  connect(Edit1, &QLineEdit::returnPressed, this, [this] {
    RunGuarded([this] { Edit1Exit(Edit1); });
    BitBtn7->click();
  });
  for (int page = 0; page < PageControl1->count(); ++page) PressButtonsOnEnter(PageControl1->widget(page));
}

bool TForm1::SendStep() {
  if (SendEnabled != 1) return false;
  const Given given = GiveCommand();
  if (given.Logged) LogCommand();
  return given.WentOut;
}

// A setting that did not go out is not kept: the block keeps the camera's value and the
// controls go back to it, as a refresh (nothing is sent meanwhile).
void TForm1::SendSetting(const settings::Setting& s, int value) {
  const settings::BlockChange change = settings::PutCommand(CmdPacket, s, value);
  const bool refresh = SendEnabled != 1;
  if (refresh || SendStep()) {
    settings::Keep(StdData, change);
    DataToGrid();
  } else {
    ShowWhatTheCameraHolds();
  }
}

void TForm1::ThinnedChange(const TrackBar* bar, const settings::Setting& s) {
  const settings::ThinStep step = settings::Thin(ChangeCount);
  bool lost = false;
  if (step.Sends) {
    const settings::BlockChange change = settings::PutCommand(CmdPacket, s, settings::ValueOfPosition(s, bar->Position()));
    const bool refresh = SendEnabled != 1;
    if (refresh || SendStep()) {
      settings::Keep(StdData, change);
    } else {
      lost = true;
    }
  }
  ChangeCount = step.CountAfter;
  if (lost) {
    ShowWhatTheCameraHolds();
  } else {
    DataToGrid();
  }
}

// The bars' thinning counts the user's steps: a bar put back is none, and the key's release
// that follows must not send the refused value once more.
void TForm1::ShowWhatTheCameraHolds() {
  const int count = ChangeCount;
  DataToControls();
  ChangeCount = count;
  DataToGrid();
}

// Sync: the vertical phase is usable only in "Line Lock" mode.
void TForm1::SYNCClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("sync");
  const bool lineLock = SYNC->ItemIndex() == 1;
  GroupBox3->setEnabled(lineLock);
  TrackBar2->setEnabled(lineLock);
  SendSetting(s, Value(s, SYNC));
}

void TForm1::Edit1Exit(QObject* /*Sender*/) {
  // A refresh that disables the box takes the focus from it: nothing is shown then.
  if (SendEnabled == 0) return;
  // A text that is not a whole number throws: the error box shows it, nothing changes.
  const long long typed = IntegerFromText(Edit1->text().toStdString());
  TrackBar2->SetPosition(static_cast<int>(std::clamp<long long>(typed, TrackBar2->minimum(), TrackBar2->maximum())));
}

void TForm1::TrackBar2Change(QObject* /*Sender*/) { Edit1->setText(QString::number(TrackBar2->Position())); }

// OK sends the phase as one command: its low byte, and its high part in the extension byte.
void TForm1::BitBtn7Click(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("v_phase");
  SendSetting(s, TrackBar2->Position());
}

void TForm1::SHUTClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("shutter");
  AES_M->setEnabled(SHUT->ItemIndex() == SHUT->Count() - 1);  // "AES"
  SendSetting(s, Value(s, SHUT));
}

void TForm1::AES_MClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("aes_max");
  SendSetting(s, Value(s, AES_M));
}

void TForm1::TrackBar1Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("bright_day");
  ThinnedChange(TrackBar1, s);
}

void TForm1::TrackBar4Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("bright_night");
  ThinnedChange(TrackBar4, s);
}

// Also the click of the "Backlight  Level" group: sends the backlight window again.
void TForm1::BLCClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("blc");
  TrackBar3->setEnabled(BLC->ItemIndex() != 0);  // not "OFF"
  SendSetting(s, Value(s, BLC));
}

void TForm1::TrackBar3Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("blc_level");
  ThinnedChange(TrackBar3, s);
}

void TForm1::AGCClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("agc");
  SendSetting(s, Value(s, AGC));
}

void TForm1::GAMMAClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("gamma");
  SendSetting(s, Value(s, GAMMA));
}

void TForm1::TrackBar5Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("aperture_h");
  ThinnedChange(TrackBar5, s);
}

void TForm1::TrackBar6Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("aperture_v");
  ThinnedChange(TrackBar6, s);
}

void TForm1::TrackBar7Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("pedestal");
  ThinnedChange(TrackBar7, s);
}

void TForm1::TrackBar8Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("chroma");
  ThinnedChange(TrackBar8, s);
}

// White balance: the "MWB" group stays usable; which of its parts are depends on the mode.
void TForm1::WBClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("white_balance");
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
  SendSetting(s, Value(s, WB));
}

void TForm1::ATWClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("wb_auto");
  SendSetting(s, Value(s, ATW));
}

void TForm1::TrackBar9Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("mwb_r_gain");
  ThinnedChange(TrackBar9, s);
}

void TForm1::TrackBar10Change(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("mwb_b_gain");
  ThinnedChange(TrackBar10, s);
}

void TForm1::SETClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("wb_push");
  SendSetting(s, 0);
}

// Day/night: "Fuzzy" uses the colour killer and the level, "IR Pass" the burst.
void TForm1::DNClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("ir_filter");
  ApplyDayNightRule();
  SendSetting(s, Value(s, DN));
}

void TForm1::CKClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("color_killer");
  SendSetting(s, Value(s, CK));
}

// The burst shares the colour killer's register.
void TForm1::BURSTClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("burst");
  SendSetting(s, Value(s, BURST));
}

void TForm1::DN_LClick(QObject* /*Sender*/) {
  static const settings::Setting& s = Named("day_night_level");
  SendSetting(s, Value(s, DN_L));
}
