#pragma once
// The whole application on the recording fake: the four windows created as at start-up,
// message boxes recorded, File > Exit recorded instead of ending the test process.

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "shell/Startup.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"
#include "ui/Memo.h"

class AppFixture : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(&Fake);
    BeforeStart();
    W = CreateWindows();
    Form1()->EndProcess = [this](int code) { ExitCode = code; };
  }
  void TearDown() override {
    W = Windows();
    serial::SetServices(nullptr);
  }
  // Runs before the windows are created (script the fake here).
  virtual void BeforeStart() {}

  TForm1* Form1() { return W.Form1.get(); }
  std::string SendLog() { return W.Form2->mSend->toPlainText().toStdString(); }

  // Types an ID into the box and leaves it for another control, as a user does.
  void EnterId(const QString& text) {
    TForm1* f = Form1();
    if (!f->isVisible()) f->show();
    QApplication::setActiveWindow(f);
    f->PageControl1->setCurrentIndex(0);
    f->ID_Num->setFocus(Qt::MouseFocusReason);
    f->ID_Num->setText(text);
    f->B_R->Item(f->B_R->ItemIndex())->setFocus(Qt::TabFocusReason);
  }

  FakeSerial Fake;
  RecordingMessages Boxes;
  Windows W;
  std::optional<int> ExitCode;
};
