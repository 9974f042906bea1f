// The focus-exit watcher under real focus changes: Tab, menus, a button click, other windows.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/FocusExit.h"

namespace {

using Log = std::vector<std::string>;

// Activation is up to the window system and arrives later, so this asks for it and then waits. It
// returns false if the window is still not active at the end of the wait, which is why callers
// wrap it in ASSERT_TRUE.
bool Activate(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// A window with the watched box, a second box, a button and a "File" menu with one item.
class FocusExitTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&Window);
    auto* menuBar = new QMenuBar(&Window);
    File = menuBar->addMenu("&File");
    QAction* item = File->addAction("&Item");
    layout->setMenuBar(menuBar);
    Box = new QLineEdit(&Window);
    Other = new QLineEdit(&Window);
    Button = new QPushButton("OK", &Window);
    layout->addWidget(Box);
    layout->addWidget(Other);
    layout->addWidget(Button);
    // The handler sees what was typed; the log keeps the order of everything.
    new FocusExit(Box, [this] { Seen.push_back("exit " + Box->text().toStdString()); });
    QObject::connect(Button, &QPushButton::clicked, [this] { Seen.push_back("clicked"); });
    QObject::connect(item, &QAction::triggered, [this] { Seen.push_back("item"); });

    Window.show();
    ASSERT_TRUE(Activate(&Window));
    // A widget reports hasFocus only in the active window, so the focus is set after Activate has
    // succeeded.
    Box->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Box->hasFocus());
    // This text is why the first exit logged in a test reads "exit 12".
    QTest::keyClicks(Box, "12");
  }

  // The parent of the menu bar, the boxes and the button: they are deleted with it, so the
  // pointers below do not own them.
  QWidget Window;
  QMenu* File = nullptr;
  QLineEdit* Box = nullptr;
  QLineEdit* Other = nullptr;
  QPushButton* Button = nullptr;
  Log Seen;
};

TEST_F(FocusExitTest, TabLeavesTheBoxOnceAndComingBackArmsItAgain) {
  QTest::keyClick(Box, Qt::Key_Tab);
  EXPECT_TRUE(Other->hasFocus());
  QTest::keyClick(Other, Qt::Key_Tab);  // on to the button: the box is not involved
  EXPECT_EQ(Seen, Log{"exit 12"});

  // Focus set from code selects nothing, so the typed "3" is added to "12" and the second exit
  // reads "exit 123". Had the text been selected, it would read "exit 3".
  Box->setFocus();
  QTest::keyClicks(Box, "3");
  QTest::keyClick(Box, Qt::Key_Backtab);
  EXPECT_EQ(Seen, (Log{"exit 12", "exit 123"}));
}

TEST_F(FocusExitTest, AMenuTakingTheFocusIsNoExitButTheNextTabIs) {
  // Alt+F is the mnemonic in "&File", so the menu opens as it does for a keyboard user.
  QTest::keyClick(Box, Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activePopupWidget() == File; }));
  QCoreApplication::processEvents();  // the window system's view of the open menu arrives
  QTest::keyClick(File, Qt::Key_Down);
  QTest::keyClick(File, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] { return File->isHidden(); }));
  QCoreApplication::processEvents();
  // The log holds the item alone: opening and closing the menu added no exit before or after it.
  EXPECT_EQ(Seen, Log{"item"});
  EXPECT_TRUE(Box->hasFocus());

  QTest::keyClick(Box, Qt::Key_Tab);
  EXPECT_EQ(Seen, (Log{"item", "exit 12"}));
}

TEST_F(FocusExitTest, APopupMenuClosedWithEscapeIsNoExit) {
  QMenu popup;
  popup.addAction("Copy");
  // Unlike exec(), popup() returns at once, so the test itself can go on to send the Escape.
  popup.popup(Box->mapToGlobal(QPoint(4, 4)));
  ASSERT_TRUE(QTest::qWaitFor([&popup] { return QApplication::activePopupWidget() == &popup; }));
  QCoreApplication::processEvents();
  QTest::keyClick(&popup, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&popup] { return popup.isHidden(); }));
  EXPECT_TRUE(Box->hasFocus());
  EXPECT_EQ(Seen, Log{});

  // A real exit afterwards shows that the watcher is still armed and that the empty log above was
  // not a dead watcher.
  QTest::mouseClick(Button, Qt::LeftButton);
  EXPECT_EQ(Seen, (Log{"exit 12", "clicked"}));
}

TEST_F(FocusExitTest, ClickingAButtonLeavesTheBoxBeforeTheButtonsClick) {
  // The press moves the focus to the button and only the release raises clicked, so the exit has
  // to be logged first.
  QTest::mouseClick(Button, Qt::LeftButton);
  EXPECT_TRUE(Button->hasFocus());
  EXPECT_EQ(Seen, (Log{"exit 12", "clicked"}));
}

TEST_F(FocusExitTest, AnotherWindowTakingTheFocusIsNoExit) {
  // With no parent this is a top-level window of its own, so activating it takes the focus out of
  // the fixture's window.
  QWidget second;
  auto* secondBox = new QLineEdit(&second);
  second.show();
  ASSERT_TRUE(Activate(&second));
  secondBox->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(secondBox->hasFocus());
  EXPECT_EQ(Seen, Log{});

  // Qt gives the focus back to the widget that had it in this window, so the box regains it
  // without an exit in between.
  ASSERT_TRUE(Activate(&Window));
  EXPECT_TRUE(Box->hasFocus());
  EXPECT_EQ(Seen, Log{});
  QTest::mouseClick(Button, Qt::LeftButton);
  EXPECT_EQ(Seen, (Log{"exit 12", "clicked"}));
}

TEST_F(FocusExitTest, FocusMovedElsewhereWhileAnotherWindowIsActiveIsAnExitOnReturn) {
  QWidget second;
  second.show();
  ASSERT_TRUE(Activate(&second));
  // In an inactive window setFocus only records which widget gets the focus on activation. The log
  // therefore stays empty here, and the exit comes when the window is active again and Other, not
  // the box, receives the focus.
  Other->setFocus();  // from code, while the box's window is in the background
  QCoreApplication::processEvents();
  EXPECT_EQ(Seen, Log{});

  ASSERT_TRUE(Activate(&Window));
  EXPECT_TRUE(Other->hasFocus());
  EXPECT_EQ(Seen, Log{"exit 12"});
}

TEST_F(FocusExitTest, DeletingTheFocusedBoxIsNoExit) {
  delete Box;  // the handler would read a half-destroyed box
  // Cleared so that the fixture keeps no pointer to the deleted box.
  Box = nullptr;
  EXPECT_EQ(Seen, Log{});
}

}  // namespace
