// `set` sends, for every choice of every setting, the packet the window's control sends for
// it. One table, written from the window's controls and captions (not from the settings
// table the tool reads): orvane-cli sets each choice by its text on the simulated camera's
// line, the window makes the same choice on its control, and the packets must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPushButton>

#include "AppFixture.h"
#include "CliFixture.h"
#include "protocol/BusDecoder.h"
#include "protocol/CmdPacket.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace clitest {
namespace {

struct ChoiceRow {
  const char* name;
  RadioGroup* TForm1::*control;
  std::vector<std::string> items;  // as captioned on the control
};

const std::vector<ChoiceRow> kChoices{
    {"sync", &TForm1::SYNC, {"INT", "Line Lock"}},
    {"shutter", &TForm1::SHUT,
     {"1/60 (1/50)", "1/100 (1/120)", "1/250", "1/500", "1/1k", "1/2k", "1/4k", "1/10k", "AES"}},
    {"aes_max", &TForm1::AES_M, {"1/2k", "1/5k", "1/10k", "1/20k", "1/50k", "1/100k"}},
    {"blc", &TForm1::BLC, {"OFF", "CENTER 1", "CENTER 2", "DOOR WAY 1", "DOOR WAY 2", "LOW HALF", "UP HALF"}},
    {"agc", &TForm1::AGC, {"OFF", "18 dB", "22 dB", "26 dB", "30 dB", "32 dB", "34 dB", "36 dB", "SENS UP"}},
    {"gamma", &TForm1::GAMMA, {"0.45", "0.8", "1"}},
    {"white_balance", &TForm1::WB, {"ATW", "MWB", "PUSH"}},
    {"wb_auto", &TForm1::ATW, {"2700k ~ 9100k", "2500k ~ 15000k"}},
    {"ir_filter", &TForm1::DN, {"Fuzzy", "IR Pass", "IR Cut"}},
    {"day_night_level", &TForm1::DN_L, {"High", "Low"}},
    {"color_killer", &TForm1::CK, {"OFF", "Auto"}},
    {"burst", &TForm1::BURST, {"ON", "OFF"}},
};

struct LevelRow {
  const char* name;
  TrackBar* TForm1::*control;
  int maximum;
};

const std::vector<LevelRow> kLevels{
    {"bright_day", &TForm1::TrackBar1, 18}, {"bright_night", &TForm1::TrackBar4, 18},
    {"blc_level", &TForm1::TrackBar3, 8},   {"aperture_h", &TForm1::TrackBar5, 8},
    {"aperture_v", &TForm1::TrackBar6, 8},  {"pedestal", &TForm1::TrackBar7, 8},
    {"chroma", &TForm1::TrackBar8, 8},      {"mwb_r_gain", &TForm1::TrackBar9, 16},
    {"mwb_b_gain", &TForm1::TrackBar10, 16},
};

constexpr int kId = 261;  // both ID bytes in use

class SetMatchesWindow : public AppFixture {
protected:

  // What the window sends for one user action, as hex.
  template <class Action>
  std::string WindowPacket(Action act) {
    const std::size_t before = Fake.BytesWritten.size();
    act();
    const std::vector<std::uint8_t> sent(Fake.BytesWritten.begin() + static_cast<long>(before), Fake.BytesWritten.end());
    return bus::HexText(sent);
  }
};

TEST_F(SetMatchesWindow, EveryChoiceByItsTextEveryBarPositionAndThePhase) {
  TForm1* f = Form1();
  SetCameraId(f->CmdPacket, kId);
  std::vector<std::string> assignments;
  std::vector<std::string> expected;

  for (const ChoiceRow& row : kChoices) {
    RadioGroup* group = f->*row.control;
    for (std::size_t i = 0; i < row.items.size(); ++i) {
      // Another item first, so that choosing this one is a change the control reports.
      group->SetItemIndex(static_cast<int>((i + 1) % row.items.size()));
      expected.push_back(WindowPacket([&] { group->SetItemIndex(static_cast<int>(i)); }));
      assignments.push_back(std::string(row.name) + "=" + row.items[i]);
    }
  }
  for (const LevelRow& row : kLevels) {
    TrackBar* bar = f->*row.control;
    for (const int position : {0, row.maximum / 2, row.maximum}) {
      bar->SetPosition(position == 0 ? 1 : 0);
      f->ChangeCount = 2;  // the event that sends, of the thinned pair
      expected.push_back(WindowPacket([&] { bar->SetPosition(position); }));
      assignments.push_back(std::string(row.name) + "=" + std::to_string(position));
    }
  }
  for (const int phase : {0, 255, 256, 280}) {
    f->TrackBar2->SetPosition(phase);
    expected.push_back(WindowPacket([&] { f->BitBtn7Click(f->BitBtn7); }));
    assignments.push_back("v_phase=" + std::to_string(phase));
  }
  expected.push_back(WindowPacket([&] { f->SETClick(f->SET); }));
  assignments.push_back("wb_push");
  // Case does not matter; blanks are as captioned.
  for (const auto& [assignment, item, row] :
       std::vector<std::tuple<std::string, int, std::size_t>>{{"shutter=aes", 8, 1}, {"sync=LINE LOCK", 1, 0},
                                                              {"agc=sens up", 8, 4}}) {
    RadioGroup* group = f->*kChoices[row].control;
    group->SetItemIndex(0);
    expected.push_back(WindowPacket([&] { group->SetItemIndex(item); }));
    assignments.push_back(assignment);
  }
  for (const std::string& packet : expected) ASSERT_EQ(packet.size(), 9u * 3 - 1) << packet;

  CamSimProcess cam({"--id", std::to_string(kId)});
  std::vector<std::string> args{"--port", cam.DevicePath(), "--id", std::to_string(kId), "--quiet", "set"};
  args.insert(args.end(), assignments.begin(), assignments.end());
  const CliRun run = RunCli(args);
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_TRUE(cam.WaitForTraceLines(expected.size()));
  const std::vector<std::string> got = PacketsTo(cam, kId);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << assignments[i];
}

}  // namespace
}  // namespace clitest
