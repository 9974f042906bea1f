// The track bar's change events, driven by real keys, mouse and wheel on a shown bar.
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/TrackBar.h"

namespace {

// The bar with its style geometry open to the test.
class ProbedBar : public TrackBar {
public:
  using TrackBar::TrackBar;

  // The thumb's rectangle if the bar stood at the given position.
  QRect HandleAt(int position) const {
    // The option starts from the bar's real size, range and style state, and only the position is
    // replaced. The thumb can thus be located anywhere on the bar without moving it or raising an
    // event. initStyleOption is protected, hence the derived class.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = position;
    option.sliderValue = position;
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  }
  QPoint CenterOf(int position) const { return HandleAt(position).center(); }
};

const char* Name(TrackBar::TrackEvent kind) {
  switch (kind) {
    case TrackBar::TrackEvent::Code: return "code";
    case TrackBar::TrackEvent::Step: return "step";
    case TrackBar::TrackEvent::ThumbTrack: return "track";
    case TrackBar::TrackEvent::ThumbPosition: return "thumb";
    case TrackBar::TrackEvent::EndTrack: return "end";
  }
  // Reached only by a value that is none of the enumerators; a "?" in the log then fails the
  // comparison.
  return "?";
}

using Events = std::vector<std::string>;

// Holds one shown bar and a log of its change events. Tests act on the bar and compare the whole
// log, so a missing, extra or misplaced event fails them alike.
class TrackBarTest : public ::testing::Test {
protected:
  // Unless a test says otherwise, the bar runs from 0 to 8 and stands at 4.
  void SetUp() override { Make(0, 8, 4); }

  // Replaces the bar, destroying the one before it along with its connection. The log is not
  // cleared, so a test calling this again has to clear Seen itself. A failed ASSERT in here leaves
  // only this function, not the calling test.
  void Make(int minimum, int maximum, int position) {
    Bar = std::make_unique<ProbedBar>(minimum, maximum, position, nullptr);
    Bar->resize(300, 40);
    Bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Bar.get()));
    // Each event as its kind and the position a handler reads at that moment.
    QObject::connect(Bar.get(), &TrackBar::Change, [this] {
      // A step from 4 to 5 is logged as "step 5". LastEvent and Position are read inside the
      // handler, so both must already be up to date when Change is raised.
      Seen.push_back(std::string(Name(Bar->LastEvent())) + " " + std::to_string(Bar->Position()));
    });
  }

  // Sends a single press or release straight to the bar, whether or not it has the focus. Press
  // and release are separate so that a held key, with its auto-repeat flag, can be played out.
  void SendKey(QEvent::Type type, int key, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(Bar.get(), &event);
  }

  // Turns the wheel over the middle of the bar. The delta is the vertical angle in eighths of a
  // degree, where 120 is the usual notch and a positive value turns away from the user.
  void Wheel(int delta) {
    const QPointF at = Bar->rect().center();
    QWheelEvent event(at, Bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Bar.get(), &event);
  }

  // The bar has no parent, so this pointer is its only owner.
  std::unique_ptr<ProbedBar> Bar;
  Events Seen;
};

// One keyboard gesture: a key pressed (with auto-repeated presses) and released.
struct KeyCase {
  const char* name;
  int start;
  int pageStep;
  Qt::Key key;
  int repeats;  // auto-repeated presses after the first
  Events expected;
};

TEST_F(TrackBarTest, EveryKeyStepRaisesOneEventAndTheReleaseEndsTracking) {
  const KeyCase cases[] = {
      {"right", 4, 1, Qt::Key_Right, 0, {"step 5", "end 5"}},
      {"left", 4, 1, Qt::Key_Left, 0, {"step 3", "end 3"}},
      {"up", 4, 1, Qt::Key_Up, 0, {"step 5", "end 5"}},
      {"down", 4, 1, Qt::Key_Down, 0, {"step 3", "end 3"}},
      {"left at the minimum", 0, 1, Qt::Key_Left, 0, {"step 0", "end 0"}},
      {"right at the maximum", 8, 1, Qt::Key_Right, 0, {"step 8", "end 8"}},
      {"page up by 2", 4, 2, Qt::Key_PageUp, 0, {"step 6", "end 6"}},
      {"page down by 2", 4, 2, Qt::Key_PageDown, 0, {"step 2", "end 2"}},
      {"page down by 2 from 1", 1, 2, Qt::Key_PageDown, 0, {"step 0", "end 0"}},
      {"home", 4, 1, Qt::Key_Home, 0, {"step 0", "end 0"}},
      {"home at the minimum", 0, 1, Qt::Key_Home, 0, {"step 0", "end 0"}},
      {"end", 4, 1, Qt::Key_End, 0, {"step 8", "end 8"}},
      {"held right", 4, 1, Qt::Key_Right, 2, {"step 5", "step 6", "step 7", "end 7"}},
      {"held right into the maximum", 6, 1, Qt::Key_Right, 3, {"step 7", "step 8", "step 8", "step 8", "end 8"}},
      {"a letter", 4, 1, Qt::Key_A, 0, {}},
      {"tab", 4, 1, Qt::Key_Tab, 0, {}},
  };
  for (const KeyCase& c : cases) {
    // Moving to the start position can itself log a "code" event, so the log is cleared only after
    // this.
    Bar->SetPosition(c.start);
    Bar->setPageStep(c.pageStep);
    Seen.clear();
    SendKey(QEvent::KeyPress, c.key, false);
    // A held key is played as pairs of release and press, both flagged as auto-repeat. The flagged
    // release must not end the tracking: "held right" from 4 with two repeats gives steps 5, 6 and
    // 7 and one single end. At a limit the steps go on with an unchanged position, as in the case
    // starting at 6, which logs "step 8" three times.
    for (int i = 0; i < c.repeats; ++i) {
      SendKey(QEvent::KeyRelease, c.key, true);
      SendKey(QEvent::KeyPress, c.key, true);
    }
    SendKey(QEvent::KeyRelease, c.key, false);
    EXPECT_EQ(Seen, c.expected) << c.name;
  }
}

TEST_F(TrackBarTest, KeysFromTheKeyboardReachTheFocusedBar) {
  Bar->setFocus();
  QTest::keyClick(Bar.get(), Qt::Key_Right);
  QTest::keyClick(Bar.get(), Qt::Key_End);
  // Each keyClick is a press and a release, so each brings a step and an end: Right goes from 4 to
  // 5, End from there to 8.
  EXPECT_EQ(Seen, (Events{"step 5", "end 5", "step 8", "end 8"}));
}

TEST_F(TrackBarTest, AClickOnTheChannelStepsOnePageTowardThePointer) {
  const struct {
    const char* name;
    int start;
    int pageStep;
    // Only the side of the thumb it lies on matters for one click, not the distance. From 4 with a
    // page of 2, a click at 5 goes to 6, past the pointer.
    int clickAt;  // the position under the pointer
    Events expected;
  } cases[] = {
      {"right of the thumb", 4, 1, 7, {"step 5", "end 5"}},
      {"left of the thumb", 4, 1, 0, {"step 3", "end 3"}},
      {"a page of 2", 4, 2, 8, {"step 6", "end 6"}},
      {"a page of 2 past the pointer", 4, 2, 5, {"step 6", "end 6"}},
  };
  for (const auto& c : cases) {
    Bar->SetPosition(c.start);
    Bar->setPageStep(c.pageStep);
    const QPoint at = Bar->CenterOf(c.clickAt);
    Seen.clear();
    QTest::mousePress(Bar.get(), Qt::LeftButton, Qt::NoModifier, at);
    // Released at once, before the held button would start to repeat, so just one page is moved.
    QTest::mouseRelease(Bar.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(Seen, c.expected) << c.name;
  }
  EXPECT_TRUE(Bar->hasFocus());
}

TEST_F(TrackBarTest, HoldingTheButtonOnTheChannelPagesUntilTheThumbReachesThePointer) {
  const QPoint at = Bar->CenterOf(7);
  // The press itself makes the first step, from 4 to 5; the steps to 6 and 7 come from the button
  // being held.
  QTest::mousePress(Bar.get(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(Seen, (Events{"step 5"}));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Bar->Position() == 7; }, 5000));
  // Once the thumb is under the pointer, holding on moves nothing and raises nothing.
  QTest::qWait(300);
  // The end comes once, at the release, however many pages the hold has moved.
  QTest::mouseRelease(Bar.get(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(Seen, (Events{"step 5", "step 6", "step 7", "end 7"}));
}

TEST_F(TrackBarTest, DraggingRaisesOneEventPerNewPositionThenTheReleaseAndTheEnd) {
  // Gripped near its right edge, the thumb follows the pointer by the distance moved.
  const QPoint grip(Bar->HandleAt(4).right() - 1, Bar->HandleAt(4).center().y());
  // The distance in pixels between two neighbouring positions, taken from the style so that the
  // test does not depend on the thumb's size.
  const int step = Bar->CenterOf(5).x() - Bar->CenterOf(4).x();
  // With a step of 35 pixels, for example, this is 14, which rounds back to the position the thumb
  // is already at. The first and the last move below therefore raise nothing, while the two
  // between them give 5 and 6.
  const QPoint bit(step * 2 / 5, 0);  // less than half a position
  QTest::mousePress(Bar.get(), Qt::LeftButton, Qt::NoModifier, grip);
  QTest::mouseMove(Bar.get(), grip + bit);
  QTest::mouseMove(Bar.get(), grip + QPoint(step, 0));
  QTest::mouseMove(Bar.get(), grip + QPoint(2 * step, 0));
  QTest::mouseMove(Bar.get(), grip + QPoint(2 * step, 0) + bit);
  // The button is still held here, so the slider must count as down until the release.
  EXPECT_TRUE(Bar->isSliderDown());
  QTest::mouseRelease(Bar.get(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(2 * step, 0) + bit);
  EXPECT_EQ(Seen, (Events{"track 5", "track 6", "thumb 6", "end 6"}));
  EXPECT_FALSE(Bar->isSliderDown());
}

TEST_F(TrackBarTest, DraggingPastTheEndStopsAtTheEndAndAnUnmovedThumbStillReportsItsRelease) {
  const QPoint grip = Bar->CenterOf(4);
  QTest::mousePress(Bar.get(), Qt::LeftButton, Qt::NoModifier, grip);
  // One move from 4 to beyond the right edge gives a single event at the limit, 8, with none for
  // the positions skipped. The move after it changes nothing and is silent.
  QTest::mouseMove(Bar.get(), QPoint(Bar->width() + 50, grip.y()));
  QTest::mouseMove(Bar.get(), QPoint(Bar->width() + 80, grip.y()));
  QTest::mouseRelease(Bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(Bar->width() + 80, grip.y()));
  EXPECT_EQ(Seen, (Events{"track 8", "thumb 8", "end 8"}));

  Seen.clear();
  const QPoint still = Bar->CenterOf(8);
  // Pressing on the thumb and letting go without a move gives no "track" event, yet the release
  // still reports the position and the end.
  QTest::mousePress(Bar.get(), Qt::LeftButton, Qt::NoModifier, still);
  QTest::mouseRelease(Bar.get(), Qt::LeftButton, Qt::NoModifier, still);
  EXPECT_EQ(Seen, (Events{"thumb 8", "end 8"}));
}

TEST_F(TrackBarTest, OtherMouseButtonsDoNothing) {
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    // The first click falls on the channel and the second on the thumb, so neither paging nor
    // dragging may answer to these buttons.
    QTest::mouseClick(Bar.get(), button, Qt::NoModifier, Bar->CenterOf(7));
    QTest::mouseClick(Bar.get(), button, Qt::NoModifier, Bar->CenterOf(4));
  }
  EXPECT_EQ(Seen, Events{});
  EXPECT_EQ(Bar->Position(), 4);
}

TEST_F(TrackBarTest, EachWheelNotchIsOneStepAndItsEnd) {
  const struct {
    const char* name;
    int start;
    // Sent one after the other to the same bar. Two halves of 60 add up to one notch. In 60, -60,
    // -60 the turn back drops the first half, so the last two make a full notch down to 3; a plain
    // sum would be -60 and move nothing.
    std::vector<int> deltas;
    Events expected;
  } cases[] = {
      {"one notch up", 4, {120}, {"step 5", "end 5"}},
      {"one notch down", 4, {-120}, {"step 3", "end 3"}},
      {"two notches at once", 4, {240}, {"step 5", "end 5", "step 6", "end 6"}},
      {"two half notches", 4, {60, 60}, {"step 5", "end 5"}},
      {"half a notch, then back", 4, {60, -60, -60}, {"step 3", "end 3"}},
      {"up at the maximum", 8, {120}, {"step 8", "end 8"}},
  };
  for (const auto& c : cases) {
    // A new bar for each case, so that no part of a notch is carried over from the case before.
    Make(0, 8, c.start);
    Bar->setPageStep(2);  // a notch is still a single step
    Seen.clear();
    for (int delta : c.deltas) Wheel(delta);
    EXPECT_EQ(Seen, c.expected) << c.name;
  }
}

// A captioned bar names its value in its tool tip, which screen readers read as its
// description beside its value; the tool tip pops up over the bar while the user moves it,
// but not for a change by code.
TEST_F(TrackBarTest, ShowsItsValueWhileMovedInItsToolTipAndToScreenReaders) {
  // The tool tip is shared by the whole application, so one left open by something else is
  // dismissed first.
  QToolTip::hideText();
  Bar->SetCaption("Chroma");
  EXPECT_EQ(Bar->toolTip(), "Chroma: 4 of 8");
  Bar->SetPosition(6);
  EXPECT_EQ(Bar->toolTip(), "Chroma: 6 of 8");
  // The bar's own text has followed the change to 6, but a change by code must not pop it up.
  EXPECT_FALSE(QToolTip::isVisible());

  Bar->setFocus();
  SendKey(QEvent::KeyPress, Qt::Key_Right, false);
  EXPECT_TRUE(QToolTip::isVisible());
  // The text is already the new one while the key is still down, not only after its release.
  EXPECT_EQ(QToolTip::text(), "Chroma: 7 of 8");
  SendKey(QEvent::KeyRelease, Qt::Key_Right, false);

  QToolTip::hideText();
  const QPoint grip = Bar->CenterOf(7);
  QTest::mousePress(Bar.get(), Qt::LeftButton, Qt::NoModifier, grip);
  QTest::mouseMove(Bar.get(), Bar->CenterOf(8));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "Chroma: 8 of 8");
  QTest::mouseRelease(Bar.get(), Qt::LeftButton, Qt::NoModifier, Bar->CenterOf(8));

  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(Bar.get());
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(reader->valueInterface(), nullptr);
  EXPECT_EQ(reader->valueInterface()->currentValue().toInt(), 8);
  EXPECT_EQ(reader->valueInterface()->maximumValue().toInt(), 8);
  // The same string as the tool tip, so a screen reader gets the caption with the value, while the
  // value interface gives the bare numbers.
  EXPECT_EQ(reader->text(QAccessible::Description), "Chroma: 8 of 8");
  QToolTip::hideText();
}

// The comparison comes after clamping: from 4, setting 4 is silent, 6 is new, 100 becomes 8, a
// second 100 is 8 again and silent, and -5 becomes 0. That makes three events for five calls.
TEST_F(TrackBarTest, CodeRaisesOneEventOnlyWhenTheClampedPositionDiffers) {
  Bar->SetPosition(4);
  EXPECT_EQ(Seen, Events{});
  Bar->SetPosition(6);
  Bar->SetPosition(100);
  Bar->SetPosition(100);
  Bar->SetPosition(-5);
  EXPECT_EQ(Seen, (Events{"code 6", "code 8", "code 0"}));
  EXPECT_EQ(Bar->value(), 0);

  Seen.clear();
  // Disabling stops the user, not the code: SetPosition still moves the bar and raises its event.
  Bar->setEnabled(false);
  Bar->SetPosition(3);
  EXPECT_EQ(Seen, Events{"code 3"});
}

}  // namespace
