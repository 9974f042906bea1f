#pragma once
// The whole tool on the simulated camera's line: what the end-to-end tests share. A fixture
// that starts camsim and the tool's windows, the ways a user drives them, and what the
// windows show.
#include <QPushButton>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CamSim.h"
#include "RecordingMessages.h"
#include "shell/Startup.h"

namespace e2e {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

Bytes Cat(std::initializer_list<Bytes> parts);

// Puts blocks into camera `id` as any program on the line could: block frames written to the
// port before the tool opens it.
void PutIntoCamera(const CamSimProcess& cam, int id, const Bytes& std_, const Bytes& title);

class ToolOnCamSim : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The tool's windows on COM1 = the camera's line, shown and active.
  void StartTool();
  void ExpectPortOpen();  // fatal when not, with the message the tool showed

  TForm1* Form1() { return W.Form1.get(); }
  void ShowPage(int index);
  void Tick(bool standard, bool title);
  void Click(QPushButton* button);
  std::string SendLog();
  std::string ReceiveLog();
  std::string GridValue(int row);
  // The byte list's value column against the blocks: every standard and title register.
  void ExpectGridShows(const Bytes& std_, const Bytes& title);

  RecordingMessages Boxes;
  std::unique_ptr<CamSimProcess> Cam;
  Windows W;

private:
  std::string SavedCom1;
  std::string SavedCom2;
};

}  // namespace e2e
