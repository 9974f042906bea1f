// Shows the standard block in the setting controls after the block was replaced as a whole.
// The controls' handlers run as for a user's change, but nothing is transmitted or logged.
#include <QGroupBox>
#include <QPushButton>

#include "controls/SettingRules.h"
#include "shell/MainWindow.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

using settings::FromValue;

void TForm1::DataToControls() {
  SendEnabled = 0;
  // Whatever a handler throws, the send gate opens again.
  struct Reopen {
    int& Gate;
    ~Reopen() { Gate = 1; }
  } reopen{SendEnabled};

  // The order matters: each step may run a handler whose effects later steps see.
  SYNC->SetItemIndex(FromValue(StdData[1]));
  TrackBar2->SetPosition(settings::VPhaseFromBlock(StdData[2], StdData[3]));
  SHUT->SetItemIndex(FromValue(StdData[4]));
  AES_M->SetItemIndex(FromValue(StdData[5]));
  TrackBar1->SetPosition(FromValue(StdData[7]));
  TrackBar4->SetPosition(FromValue(StdData[6]));
  BLC->SetItemIndex(FromValue(StdData[8]));
  TrackBar3->SetPosition(FromValue(StdData[9]));
  AGC->SetItemIndex(FromValue(StdData[10]));
  GAMMA->SetItemIndex(FromValue(StdData[13]));
  TrackBar5->SetPosition(FromValue(StdData[11]));
  TrackBar6->SetPosition(FromValue(StdData[12]));
  TrackBar7->SetPosition(FromValue(StdData[14]));
  TrackBar8->SetPosition(FromValue(StdData[15]));
  WB->SetItemIndex(FromValue(StdData[17]));
  ATW->SetItemIndex(FromValue(StdData[18]));
  TrackBar9->SetPosition(FromValue(StdData[19]));
  TrackBar10->SetPosition(FromValue(StdData[20]));
  ApplyWhiteBalanceRule();
  DN->SetItemIndex(FromValue(StdData[23]));
  CK->SetItemIndex(FromValue(StdData[22]));
  DN_L->SetItemIndex(FromValue(StdData[24]));
  BURST->SetItemIndex(FromValue(StdData[22]));  // the byte the burst's own command writes
  ApplyDayNightRule();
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
