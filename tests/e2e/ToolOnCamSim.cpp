/*
 * Runs the tool's windows against a live camsim process and compares what they show with the
 * camera's blocks. Cam must hold a process before StartTool, which maps COM1 to its device and
 * then creates the windows. The port devices live outside the fixture, so they are saved before a
 * test and restored after it. The log and grid readers go through W and need StartTool first.
 */
#include "ToolOnCamSim.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QTableWidget>
#include <QTest>

#include "windows/LogFormat.h"
#include "ui/Memo.h"
#include "ui/PageControl.h"

namespace e2e {

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void PutIntoCamera(const CamSimProcess& cam, int id, const Bytes& std_, const Bytes& title) {
  const int fd = open(cam.DevicePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  tcgetattr(fd, &t);
  // Raw mode keeps the terminal layer from altering binary bytes, such as turning 0x0A into 0x0D
  // 0x0A.
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  // The id goes low byte first: 300 gives 44 (0x2C) and 1, so the address is A1 2C 01 FF.
  const Bytes address{0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256), 0xFF};
  const Bytes frames = Cat({address, {0x1B, 0x10}, std_, address, {0x14, 0x11}, title});
  ASSERT_EQ(write(fd, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
  tcdrain(fd);
  close(fd);
  // A finished write does not mean camsim has parsed the frames, so wait for its state file to
  // show both blocks.
  ASSERT_TRUE(cam.WaitForBlocks(id, [&](const CamSimBlocks& b) { return b.Std == std_ && b.Title == title; }));
}

void ToolOnCamSim::SetUp() {
  SavedCom1 = serial::Devices().DeviceFor("COM1");
  SavedCom2 = serial::Devices().DeviceFor("COM2");
}

void ToolOnCamSim::TearDown() {
  W = Windows();
  serial::Devices().Set(1, SavedCom1);
  serial::Devices().Set(2, SavedCom2);
  Cam.reset();
}

void ToolOnCamSim::StartTool() {
  serial::Devices().Set(1, Cam->DevicePath());
  W = CreateWindows();
  Form1()->show();
  QApplication::setActiveWindow(Form1());
}

void ToolOnCamSim::ShowPage(int index) {
  Form1()->PageControl1->setCurrentIndex(index);
  QApplication::processEvents();
}

void ToolOnCamSim::Tick(bool standard, bool title) {
  Form1()->CheckBox1->setChecked(standard);
  Form1()->CheckBox2->setChecked(title);
}

void ToolOnCamSim::Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void ToolOnCamSim::ExpectPortOpen() {
  // A device server is opened beside the window: its open ends within its time limits.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Form1()->Comm1->Line().Connecting(); }, 15000));
  ASSERT_TRUE(Form1()->Comm1->PortOpen()) << (Boxes.Shown.empty() ? "" : Boxes.Shown[0]);
}

std::string ToolOnCamSim::SendLog() { return W.Form2->mSend->toPlainText().toStdString(); }
std::string ToolOnCamSim::ReceiveLog() { return W.Form2->mReceive->toPlainText().toStdString(); }

std::string ToolOnCamSim::GridValue(int row) {
  return W.Form3->StringGrid1->item(row, 3)->text().toStdString();
}

void ToolOnCamSim::ExpectGridShows(const Bytes& std_, const Bytes& title) {
  // Leaves out the last two bytes; unlike size() - 2, this form cannot wrap for a shorter block.
  // Ten bytes check 0 to 7 against rows 1 to 8.
  for (std::size_t i = 0; i + 2 < std_.size(); ++i)
    EXPECT_EQ(GridValue(static_cast<int>(i) + 1), HexCellText(std_[i])) << "standard byte " << i;
  for (std::size_t i = 0; i + 2 < title.size(); ++i)
    EXPECT_EQ(GridValue(TForm3::kTitleFirstRow + static_cast<int>(i)), HexCellText(title[i])) << "title byte " << i;
}

}  // namespace e2e
