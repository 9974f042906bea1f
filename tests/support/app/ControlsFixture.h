#pragma once
// The main window on the recording fake, shown at its designed size, with helpers to see what
// a user action sent.
#include <QApplication>
#include <QRadioButton>
#include <QTableWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "windows/ByteListWindow.h"
#include "windows/LogFormat.h"
#include "ui/PageControl.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes Packet(std::uint8_t code, std::uint8_t value = 0, std::uint8_t extension = 0, int id = 0) {
  return {0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256), code, value, extension,
          0, 0, 0x55};
}

class ControlsFixture : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    Form1()->show();
    QApplication::setActiveWindow(Form1());
    Mark();
  }
  // Starts counting what goes out and into the Send log from here.
  void Mark() {
    WrittenBefore = Fake.BytesWritten.size();
    LogBefore = SendLog().size();
  }
  Bytes Sent() const {
    return Bytes(Fake.BytesWritten.begin() + static_cast<long>(WrittenBefore), Fake.BytesWritten.end());
  }
  // The Send log's new text; when the log was cleared meanwhile, all of it.
  std::string Logged() {
    const std::string log = SendLog();
    return log.size() >= LogBefore ? log.substr(LogBefore) : log;
  }
  void ShowPage(int index) {
    Form1()->PageControl1->setCurrentIndex(index);
    QApplication::processEvents();
  }
  std::string GridValue(int row) { return W.Form3->StringGrid1->item(row, 3)->text().toStdString(); }

  std::size_t WrittenBefore = 0;
  std::size_t LogBefore = 0;
};
