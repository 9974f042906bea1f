// Only a user's own keys and clicks send a camera command: what reaches the main window before
// it is shown and active, or only half a key stroke, sends nothing. Each case here would send
// the Up key (A1 00 00 09 ...) without that rule; the last ones show a user's own still do.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "ControlsFixture.h"

namespace {

// Feeds made-up key, mouse and shortcut events to the main window and compares the bytes the
// recording fake port got. Each case builds new windows, brings them to some state, notes how many
// bytes were already written, gives its input and looks only at what was added. The events go
// straight to the widget, so they arrive even while the window is hidden or inactive, and the
// program's own rule has to stop them. The first test expects no bytes, the second exactly one
// packet.
class UserInput : public AppFixture {
protected:
  void BeforeStart() override {}
  // Copies the tail of the record from index before, which must not exceed its size, so the record
  // may not be cleared between the count and this call.
  Bytes SentSince(std::size_t before) const {
    return Bytes(Fake.BytesWritten.begin() + static_cast<long>(before), Fake.BytesWritten.end());
  }
  QToolButton* Up() { return Form1()->BitBtn2; }
  void Key(QEvent::Type type, Qt::Key key, bool autoRepeat = false) {
    // Space carries the text " "; every other key is given "\r", which fits Return only.
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r", autoRepeat);
    QApplication::sendEvent(Up(), &e);
  }
  void Mouse(QEvent::Type type) {
    const QPointF at(Up()->width() / 2.0, Up()->height() / 2.0);
    // The last button list is what is still held after the event, so a release of the left button
    // reports none.
    QMouseEvent e(type, at, Up()->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Up(), &e);
  }
  void Stroke(Qt::Key key) {
    Key(QEvent::KeyPress, key);
    Key(QEvent::KeyRelease, key);
  }
  void Activate() {
    Form1()->show();
    QApplication::setActiveWindow(Form1());
    // A failed ASSERT leaves only this helper: the focus stays unset and the calling test runs on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1()));
    Up()->setFocus(Qt::OtherFocusReason);
  }
};

}  // namespace

TEST_F(UserInput, NothingBeforeTheWindowIsShownAndActiveNorHalfAStroke) {
  const struct {
    const char* what;
    std::function<void()> prepare;  // the window's state when the input comes
    std::function<void()> input;
  } cases[] = {
      {"Space before the window is shown", [] {}, [this] { Stroke(Qt::Key_Space); }},
      {"Return before the window is shown", [] {}, [this] { Stroke(Qt::Key_Return); }},
      {"a click before the window is shown", [] {},
       [this] {
         Mouse(QEvent::MouseButtonPress);
         Mouse(QEvent::MouseButtonRelease);
       }},
      {"Space on the window shown, not yet active", [this] { Form1()->show(); }, [this] { Stroke(Qt::Key_Space); }},
      {"Return on the window shown, not yet active", [this] { Form1()->show(); }, [this] { Stroke(Qt::Key_Return); }},
      {"Ctrl+E's shortcut before the window is active", [this] { Form1()->show(); },
       [this] {
         // Sent directly to the action, because Qt's own shortcut matching would not deliver
         // Ctrl+E to an inactive window; false marks the match as unambiguous.
         QShortcutEvent e(Form1()->ExitSave1->shortcut(), 0, false);
         QApplication::sendEvent(Form1()->ExitSave1, &e);
       }},
      {"a Return press without its release", [this] { Activate(); }, [this] { Key(QEvent::KeyPress, Qt::Key_Return); }},
      {"a Return release without its press", [this] { Activate(); },
       [this] { Key(QEvent::KeyRelease, Qt::Key_Return); }},
      {"an auto-repeated Return without the first press, then its release", [this] { Activate(); },
       [this] {
         Key(QEvent::KeyPress, Qt::Key_Return, true);
         Key(QEvent::KeyRelease, Qt::Key_Return);
       }},
      {"a Space pressed before the window was active, let go in it",
       [this] {
         Form1()->show();
         // The press must come before Activate, so that the active window sees only the release.
         Key(QEvent::KeyPress, Qt::Key_Space);
         Activate();
       },
       [this] { Key(QEvent::KeyRelease, Qt::Key_Space); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    W = CreateWindows();
    Up()->setFocus(Qt::OtherFocusReason);
    c.prepare();
    // Taken after prepare, so bytes written while creating or showing the windows do not count.
    const std::size_t before = Fake.BytesWritten.size();
    c.input();
    QApplication::processEvents();
    EXPECT_EQ(SentSince(before), Bytes{});
  }
}

TEST_F(UserInput, AUsersKeyOrClickStillSendsOnce) {
  const struct {
    const char* what;
    std::function<void()> input;
  } cases[] = {
      {"Space", [this] { Stroke(Qt::Key_Space); }},
      {"Return", [this] { Stroke(Qt::Key_Return); }},
      {"Return held down (auto-repeated)",
       [this] {
         Key(QEvent::KeyPress, Qt::Key_Return);
         // One press, three repeats and one release must add up to a single packet.
         for (int i = 0; i < 3; ++i) Key(QEvent::KeyPress, Qt::Key_Return, true);
         Key(QEvent::KeyRelease, Qt::Key_Return);
       }},
      {"a click",
       [this] {
         Mouse(QEvent::MouseButtonPress);
         Mouse(QEvent::MouseButtonRelease);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    W = CreateWindows();
    Activate();
    const std::size_t before = Fake.BytesWritten.size();
    c.input();
    QApplication::processEvents();
    EXPECT_EQ(SentSince(before), Packet(0x09));
  }
}
