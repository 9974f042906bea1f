// Track bars send every second change event, counted over all of them; every user action
// still reaches the camera with its final position, the first one after start-up included.
#include <QRadioButton>
#include <QStyleOptionSlider>
#include <QTest>

#include "ControlsFixture.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

// Drives the track bars with synthetic keys, drags, clicks and wheel notches and compares the
// bytes sent with the expected packets. A step shows the page that holds the bar, calls Mark,
// acts, and reads Sent, which keeps adding up until the next Mark. The value in a packet is the
// bar's position plus one, and so is the byte kept in StdData. Part and PixelOf ask the style for
// the slider's geometry, so the mouse steps hit the thumb under whatever style is running.
QRect Part(TrackBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.tickPosition = bar->tickPosition();
  option.subControls = QStyle::SC_All;
  return bar->style()->subControlRect(QStyle::CC_Slider, &option, part, bar);
}

// The pixel where the thumb's centre stands at a position.
int PixelOf(TrackBar* bar, int position) {
  // The thumb's left edge travels only the groove's width less the thumb, so half a thumb is added
  // to reach its centre. With a groove of 110 at x 0, a thumb of 10 and a range of 0 to 10,
  // position 5 gives 0 + 5 + 50 = 55.
  const QRect groove = Part(bar, QStyle::SC_SliderGroove);
  const int thumb = Part(bar, QStyle::SC_SliderHandle).width();
  return groove.x() + thumb / 2 +
         QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), position, groove.width() - thumb);
}

// A move has no button of its own, so the dragging button goes in the held set. sendEvent delivers
// before it returns, so Sent can be checked on the next line.
void Move(QWidget* w, QPoint at, Qt::MouseButtons held) {
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

}  // namespace

using Thinning = ControlsFixture;

TEST_F(Thinning, WorkedSequenceFromStartUp) {
  ShowPage(3);
  TrackBar* day = Form1()->TrackBar1;
  day->setFocus();
  QTest::keyPress(day, Qt::Key_Right);
  EXPECT_EQ(Sent(), Packet(0x86, 9));  // position 8: the first action reaches the camera
  EXPECT_EQ(Form1()->StdData[7], 9);
  Mark();
  QTest::keyRelease(day, Qt::Key_Right);
  EXPECT_TRUE(Sent().empty());
  QTest::keyClick(day, Qt::Key_Right);
  EXPECT_EQ(Sent(), Packet(0x86, 10));
  EXPECT_EQ(Form1()->StdData[7], 10);
  // Grid rows count from 1, so StdData[7] stands in row 8; 10 is 0A in hex.
  EXPECT_EQ(GridValue(8), "0A h");

  // A click on Chroma's channel right of the thumb, right after: the counter is shared.
  ShowPage(6);
  TrackBar* chroma = Form1()->TrackBar8;
  Mark();
  const QRect thumb = Part(chroma, QStyle::SC_SliderHandle);
  QTest::mouseClick(chroma, Qt::LeftButton, {}, QPoint(thumb.right() + 12, thumb.center().y()));
  EXPECT_EQ(chroma->Position(), 5);
  EXPECT_EQ(Sent(), Packet(0x8E, 6));
  EXPECT_EQ(Form1()->StdData[15], 6);

  // Dragging Pedestal's thumb to 5, on to 6, and releasing it there.
  TrackBar* pedestal = Form1()->TrackBar7;
  // One Mark covers the whole drag. The move to 5 sends value 6, the move to 6 is the event left
  // out, and the release sends 7, so the last check expects two nine-byte packets in a row.
  Mark();
  const int y = Part(pedestal, QStyle::SC_SliderHandle).center().y();
  QTest::mousePress(pedestal, Qt::LeftButton, {}, QPoint(PixelOf(pedestal, 4), y));
  Move(pedestal, QPoint(PixelOf(pedestal, 5), y), Qt::LeftButton);
  EXPECT_EQ(Sent(), Packet(0x8D, 6));
  Move(pedestal, QPoint(PixelOf(pedestal, 6), y), Qt::LeftButton);
  EXPECT_EQ(Sent(), Packet(0x8D, 6));  // nothing more
  QTest::mouseRelease(pedestal, Qt::LeftButton, {}, QPoint(PixelOf(pedestal, 6), y));
  EXPECT_EQ(Sent(), (Bytes{0xA1, 0, 0, 0x8D, 6, 0, 0, 0, 0x55, 0xA1, 0, 0, 0x8D, 7, 0, 0, 0, 0x55}));
  EXPECT_EQ(Form1()->StdData[14], 7);
  EXPECT_EQ(Form1()->ChangeCount, 2);
}

TEST_F(Thinning, EveryKeyOnAnyBarReachesTheCameraOnce) {
  const struct {
    TrackBar* TForm1::*bar;
    int page;
    Qt::Key key;
    std::uint8_t code;
    std::uint8_t value;
    std::size_t index;
  } steps[] = {
      {&TForm1::TrackBar4, 3, Qt::Key_Home, 0x85, 1, 6},      {&TForm1::TrackBar5, 6, Qt::Key_PageUp, 0x8A, 6, 11},
      {&TForm1::TrackBar6, 6, Qt::Key_Left, 0x8B, 4, 12},     {&TForm1::TrackBar8, 6, Qt::Key_End, 0x8E, 9, 15},
      {&TForm1::TrackBar1, 3, Qt::Key_PageDown, 0x86, 7, 7},  {&TForm1::TrackBar8, 6, Qt::Key_End, 0x8E, 9, 15},
  };
  // The last row presses End on a bar the fourth row already took to 9, and a packet is still due.
  // Comparing all of Sent also catches a second packet from the key's release.
  for (const auto& s : steps) {
    ShowPage(s.page);
    TrackBar* bar = Form1()->*s.bar;
    bar->setFocus();
    Mark();
    QTest::keyClick(bar, s.key);
    EXPECT_EQ(Sent(), Packet(s.code, s.value)) << bar->objectName().toStdString();
    EXPECT_EQ(Form1()->StdData[s.index], s.value);
  }
  // The gain bars work in MWB mode.
  Form1()->WB->Item(1)->click();
  ShowPage(7);
  for (TrackBar* bar : {Form1()->TrackBar9, Form1()->TrackBar10}) {
    bar->setFocus();
    Mark();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(Sent(), Packet(bar == Form1()->TrackBar9 ? 0x92 : 0x93, 10));
  }
  Form1()->BLC->Item(1)->click();
  ShowPage(4);
  Form1()->TrackBar3->setFocus();
  Mark();
  QTest::keyClick(Form1()->TrackBar3, Qt::Key_Right);
  EXPECT_EQ(Sent(), Packet(0x88, 6));
}

TEST_F(Thinning, AWheelNotchReachesTheCamera) {
  ShowPage(6);
  TrackBar* pedestal = Form1()->TrackBar7;
  for (const int expected : {6, 7}) {
    Mark();
    const QPointF at = pedestal->rect().center();
    QWheelEvent notch(at, pedestal->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(pedestal, &notch);
    const Bytes sent = Sent();
    // Only the last packet is compared, so earlier ones from the same notch are allowed. The size
    // check must stop the test first, as stepping back nine bytes in a shorter buffer is
    // undefined.
    ASSERT_GE(sent.size(), 9u);
    EXPECT_EQ(Bytes(sent.end() - 9, sent.end()), Packet(0x8D, static_cast<std::uint8_t>(expected)));
  }
}
