// Shows the standard block in the setting controls after the block was replaced as a whole.
// The controls' handlers run as for a user's change, but nothing is transmitted or logged.
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "controls/SettingRules.h"
#include "shell/MainWindow.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

// The item or position a setting's control shows for the block's byte(s).
int Shown(const ByteArray& block, const settings::Setting& s) {
  // Every read of the block is range-checked; the phase reads the byte after its own too.
  static_cast<void>(block[static_cast<std::size_t>(s.Index) + (s.Type == settings::Kind::Phase ? 1 : 0)]);
  return settings::PositionOf(s, settings::ValueIn(s, block.Data(), static_cast<int>(block.Length())));
}

bool TakesFocus(const QWidget* w) {
  if (!w->isEnabled() || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) return false;
  // Of a set of radio buttons the selected one takes the focus, as Tab gives it.
  if (const auto* radio = qobject_cast<const QRadioButton*>(w); radio != nullptr && !radio->isChecked()) {
    return radio->group() == nullptr || radio->group()->checkedButton() == nullptr;
  }
  return true;
}

// A refresh can disable the control that has the focus (the V-Phase box when "INT" comes
// back); Qt then leaves the window without a focus. Give it to the nearest usable control:
// the first one in the closest enabled group or page around the one that had it.
void KeepFocusNear(QWidget* window, QWidget* had) {
  const QWidget* now = window->focusWidget();
  if (now != nullptr && now->isEnabled()) return;
  for (QWidget* around = had->parentWidget(); around != nullptr; around = around->parentWidget()) {
    if (!around->isEnabled() || !around->isVisible()) continue;
    for (QWidget* w : around->findChildren<QWidget*>()) {
      if (TakesFocus(w)) {
        w->setFocus(Qt::OtherFocusReason);
        return;
      }
    }
    if (around == window) return;
  }
}

}  // namespace

void TForm1::DataToControls() {
  using settings::Named;
  SendEnabled = 0;
  QWidget* hadFocus = focusWidget();
  // Whatever a handler throws, the send gate opens again.
  struct Reopen {
    int& Gate;
    ~Reopen() { Gate = 1; }
  } reopen{SendEnabled};
  const auto choice = [this](RadioGroup* group, std::string_view name) {
    group->SetItemIndex(Shown(StdData, Named(name)));
  };
  const auto bar = [this](TrackBar* track, std::string_view name) { track->SetPosition(Shown(StdData, Named(name))); };

  // The order matters: each step may run a handler whose effects later steps see.
  choice(SYNC, "sync");
  bar(TrackBar2, "v_phase");
  choice(SHUT, "shutter");
  choice(AES_M, "aes_max");
  bar(TrackBar1, "bright_day");
  bar(TrackBar4, "bright_night");
  choice(BLC, "blc");
  bar(TrackBar3, "blc_level");
  choice(AGC, "agc");
  choice(GAMMA, "gamma");
  bar(TrackBar5, "aperture_h");
  bar(TrackBar6, "aperture_v");
  bar(TrackBar7, "pedestal");
  bar(TrackBar8, "chroma");
  choice(WB, "white_balance");
  choice(ATW, "wb_auto");
  bar(TrackBar9, "mwb_r_gain");
  bar(TrackBar10, "mwb_b_gain");
  ApplyWhiteBalanceRule();
  choice(DN, "ir_filter");
  choice(CK, "color_killer");
  choice(DN_L, "day_night_level");
  choice(BURST, "burst");  // the byte the burst's own command writes, shared with the colour killer
  ApplyDayNightRule();

  if (hadFocus != nullptr) KeepFocusNear(this, hadFocus);
}

// Unlike the white balance handler, this switches the "MWB" group as a whole and leaves its
// bars as the handler last set them.
void TForm1::ApplyWhiteBalanceRule() {
  ATW->setEnabled(false);
  GroupBox10->setEnabled(false);
  SET->setEnabled(false);
  switch (WB->ItemIndex()) {
    case 0: ATW->setEnabled(true); break;
    case 1: GroupBox10->setEnabled(true); break;
    case 2: SET->setEnabled(true); break;
    default: break;
  }
}

void TForm1::ApplyDayNightRule() {
  CK->setEnabled(false);
  DN_L->setEnabled(false);
  BURST->setEnabled(false);
  switch (DN->ItemIndex()) {
    case 0:
      CK->setEnabled(true);
      DN_L->setEnabled(true);
      break;
    case 1: BURST->setEnabled(true); break;
    default: break;
  }
}
