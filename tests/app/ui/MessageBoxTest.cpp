// The application's own boxes, shown for real and worked by a timer: a question goes ahead
// only on its "yes" button, and no text is ever read as markup.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "ui/MessageBoxService.h"

namespace {

// Finds a button by its exact caption and returns the first match, or nullptr if there is none.
// Callers that click the result have to rule out nullptr first.
QAbstractButton* ButtonCaptioned(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(QuestionBox, OnlyTheYesButtonGoesAhead) {
  const struct {
    const char* name;
    // Runs while Confirm is still waiting, and has to close the box or Confirm would not return.
    std::function<void(QMessageBox*)> answer;
    bool expected;
  } cases[] = {
      {"Enter takes the default", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
      {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
      {"Cancel clicked", [](QMessageBox* box) { ButtonCaptioned(box, "Cancel")->click(); }, false},
      {"Replace clicked", [](QMessageBox* box) { ButtonCaptioned(box, "Replace")->click(); }, true},
  };
  MessageBoxService boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the checks on the box to one run per case, and shows afterwards that a message box was
    // seen at all.
    bool checked = false;
    ModalDriver driver([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // False tells the driver that this widget was not the one to handle; true says the box has
      // been dealt with.
      if (!box) return false;
      if (!checked) {
        checked = true;
        // The tags must come back as typed characters, which is why the file name in the question
        // carries them.
        EXPECT_EQ(box->text(), "<b>cam1.dat</b> already exists. Replace it?");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->buttons().size(), 2);
        EXPECT_NE(ButtonCaptioned(box, "Replace"), nullptr);
        EXPECT_NE(ButtonCaptioned(box, "Cancel"), nullptr);
        // Cancel as the default is what makes Enter answer false in the first case.
        EXPECT_EQ(box->defaultButton(), ButtonCaptioned(box, "Cancel"));
      }
      // The answers click the found button without a null check, so a box lacking either one is
      // rejected here. The case then fails on the expectations above instead of crashing or
      // hanging.
      if (!ButtonCaptioned(box, "Replace") || !ButtonCaptioned(box, "Cancel")) {
        box->reject();
        return true;
      }
      c.answer(box);
      return true;
    });
    // Started before Confirm, because Confirm blocks until the box is closed and nothing after it
    // could work the box.
    driver.Start();
    const bool answer = boxes.Confirm("<b>cam1.dat</b> already exists. Replace it?", "Replace", "Cancel");
    EXPECT_TRUE(driver.Succeeded()) << driver.Failure();
    EXPECT_TRUE(checked);
    EXPECT_EQ(answer, c.expected);
  }
}

TEST(MessageBox, ShowsItsTextAsPlainText) {
  MessageBoxService boxes;
  // One pass for each of the two calls, ShowMessage and ShowError, with the same text and the same
  // checks.
  for (const bool error : {false, true}) {
    SCOPED_TRACE(error ? "error" : "message");
    bool checked = false;
    ModalDriver driver([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      checked = true;
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      // The click ends the modal call below, so the format has to be read before it.
      box->button(QMessageBox::Ok)->click();
      return true;
    });
    driver.Start();
    error ? boxes.ShowError("Read File Error\n/tmp/<i>x</i>.dat: not a regular file")
          : boxes.ShowMessage("Read File Error\n/tmp/<i>x</i>.dat: not a regular file");
    EXPECT_TRUE(driver.Succeeded()) << driver.Failure();
    EXPECT_TRUE(checked);
  }
}

}  // namespace

// When a box closes, the keyboard focus is where it was before, in the window the box came
// up over: a user going on from the keyboard does not have to find their place again.
TEST(MessageBoxes, TheFocusGoesBackWhereItWas) {
  const struct {
    const char* name;
    std::function<void(MessageBoxService&)> show;
  } cases[] = {
      {"message", [](MessageBoxService& b) { b.ShowMessage("Camera ID must be a whole number from 0 to 999."); }},
      {"error", [](MessageBoxService& b) { b.ShowError("Communication Error"); }},
      {"question", [](MessageBoxService& b) { b.Confirm("Replace 1 existing file?", "Replace", "Cancel"); }},
  };
  MessageBoxService boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    second->move(0, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    // The second field is used, not the first, so that a focus merely put on the window's first
    // field would fail the test.
    second->setFocus();
    ASSERT_TRUE(second->hasFocus());
    ModalDriver driver([](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      // Escape closes all three kinds of box, so one driver serves every case. For the question it
      // means Cancel, and the answer is not looked at here.
      QTest::keyClick(box, Qt::Key_Escape);
      return true;
    });
    driver.Start();
    c.show(boxes);
    EXPECT_TRUE(driver.Succeeded()) << driver.Failure();
    // Makes the window active again before the check, since hasFocus is false for a widget in an
    // inactive window.
    QApplication::setActiveWindow(&window);
    // On failure the message gives the class of the widget that has the focus instead, or "none".
    EXPECT_TRUE(second->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_FALSE(first->hasFocus());
  }
}
