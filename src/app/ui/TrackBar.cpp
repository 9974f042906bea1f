#include "ui/TrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {
// Holding the button on the channel pages on after a pause, like a scroll bar.
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatIntervalMs = 50;
constexpr int kWheelNotch = 120;
}  // namespace

TrackBar::TrackBar(int minimum, int maximum, int position, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
  setRange(minimum, maximum);
  setSingleStep(1);
  setPageStep(1);
  setTickPosition(QSlider::TicksBelow);
  setTickInterval(1);
  setFocusPolicy(Qt::StrongFocus);
  setValue(position);
  connect(this, &QAbstractSlider::valueChanged, this, &TrackBar::UpdateToolTip);
  connect(this, &QAbstractSlider::rangeChanged, this, &TrackBar::UpdateToolTip);
}

void TrackBar::SetCaption(const QString& caption) {
  Caption = caption;
  UpdateToolTip();
}

void TrackBar::UpdateToolTip() {
  if (Caption.isEmpty()) return;
  setToolTip(QString("%1: %2 of %3").arg(Caption).arg(value()).arg(maximum()));
}

// Over the thumb, where the eye is while it moves. Code changes (a refresh) pop nothing up.
void TrackBar::ShowValue() {
  if (Caption.isEmpty() || !isVisible()) return;
  const QRect thumb = HandleRect();
  QToolTip::showText(mapToGlobal(QPoint(thumb.center().x(), thumb.top())), toolTip(), this);
}

void TrackBar::SetPosition(int position) {
  position = std::clamp(position, minimum(), maximum());
  if (position == value()) return;
  setValue(position);
  Notify(TrackEvent::Code);
}

void TrackBar::Notify(TrackEvent kind) {
  Last = kind;
  if (kind != TrackEvent::Code) ShowValue();
  emit Change();
}

// The user's input is handled here rather than by QSlider: QSlider reports an action before
// the value moves and a value change only when it moves, and it lets the style turn a channel
// click into a jump and a wheel notch into several lines.

QAbstractSlider::SliderAction TrackBar::KeyAction(int key) const {
  switch (key) {
    case Qt::Key_Left: return isRightToLeft() ? SliderSingleStepAdd : SliderSingleStepSub;
    case Qt::Key_Right: return isRightToLeft() ? SliderSingleStepSub : SliderSingleStepAdd;
    case Qt::Key_Up: return SliderSingleStepAdd;
    case Qt::Key_Down: return SliderSingleStepSub;
    case Qt::Key_PageUp: return SliderPageStepAdd;
    case Qt::Key_PageDown: return SliderPageStepSub;
    case Qt::Key_Home: return SliderToMinimum;
    case Qt::Key_End: return SliderToMaximum;
    default: return SliderNoAction;
  }
}

void TrackBar::keyPressEvent(QKeyEvent* event) {
  const SliderAction action = KeyAction(event->key());
  if (action == SliderNoAction) {
    QSlider::keyPressEvent(event);
    return;
  }
  triggerAction(action);  // moves the value, also auto-repeated presses
  Notify(TrackEvent::Step);
}

void TrackBar::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat comes as press/release pairs; only the real release ends the action.
  if (event->isAutoRepeat() || KeyAction(event->key()) == SliderNoAction) {
    QSlider::keyReleaseEvent(event);
    return;
  }
  Notify(TrackEvent::EndTrack);
}

QRect TrackBar::HandleRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

// The value whose thumb starts at the given pixel (QSlider's own mapping).
int TrackBar::ValueAt(int pixel) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  const bool horizontal = orientation() == Qt::Horizontal;
  const int length = horizontal ? handle.width() : handle.height();
  const int first = horizontal ? groove.x() : groove.y();
  const int last = (horizontal ? groove.right() : groove.bottom()) - length + 1;
  return QStyle::sliderValueFromPosition(minimum(), maximum(), pixel - first, last - first, option.upsideDown);
}

QAbstractSlider::SliderAction TrackBar::ChannelAction() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  if (PressPixel >= Pick(handle.topLeft()) && PressPixel <= Pick(handle.bottomRight())) return SliderNoAction;
  return (PressPixel > Pick(handle.bottomRight())) != option.upsideDown ? SliderPageStepAdd : SliderPageStepSub;
}

void TrackBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || Pressed != Press::None) {
    event->ignore();
    return;
  }
  event->accept();
  const QPoint at = event->position().toPoint();
  PressPixel = Pick(at);
  PageAction = ChannelAction();
  if (PageAction == SliderNoAction) {  // on the thumb (or just above or below it): a drag
    Pressed = Press::Thumb;
    ClickOffset = PressPixel - Pick(HandleRect().topLeft());
    setSliderDown(true);
    return;
  }
  // Anywhere else pages toward the pointer, also at the end of the range.
  Pressed = Press::Channel;
  triggerAction(PageAction);
  Notify(TrackEvent::Step);
  Repeat.start(kRepeatDelayMs, this);
}

void TrackBar::timerEvent(QTimerEvent* event) {
  if (event->timerId() != Repeat.timerId()) {
    QSlider::timerEvent(event);
    return;
  }
  Repeat.start(kRepeatIntervalMs, this);
  // Paging stops once the thumb has reached the pointer (or passed it with a large page) or
  // the end of the range.
  const bool atEnd = value() == (PageAction == SliderPageStepAdd ? maximum() : minimum());
  if (atEnd || ChannelAction() != PageAction) {
    Repeat.stop();
    return;
  }
  triggerAction(PageAction);
  Notify(TrackEvent::Step);
}

void TrackBar::mouseMoveEvent(QMouseEvent* event) {
  if (Pressed != Press::Thumb) {
    event->ignore();
    return;
  }
  event->accept();
  const int position = ValueAt(Pick(event->position().toPoint()) - ClickOffset);
  if (position == value()) return;
  setSliderPosition(position);  // tracking: the value follows the thumb
  Notify(TrackEvent::ThumbTrack);
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || Pressed == Press::None) {
    event->ignore();
    return;
  }
  event->accept();
  const Press was = Pressed;
  Pressed = Press::None;
  Repeat.stop();
  if (was == Press::Thumb) {
    setSliderDown(false);
    Notify(TrackEvent::ThumbPosition);
  }
  Notify(TrackEvent::EndTrack);
}

void TrackBar::wheelEvent(QWheelEvent* event) {
  int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : -event->angleDelta().x();
  if (event->inverted()) delta = -delta;
  if (delta == 0) {
    event->ignore();
    return;
  }
  event->accept();
  // Fine-grained wheels send parts of a notch; a change of direction drops the part so far.
  if ((WheelDelta > 0 && delta < 0) || (WheelDelta < 0 && delta > 0)) WheelDelta = 0;
  WheelDelta += delta;
  // Each whole notch is a complete action: one step, then the end of tracking.
  while (std::abs(WheelDelta) >= kWheelNotch) {
    const bool up = WheelDelta > 0;
    WheelDelta += up ? -kWheelNotch : kWheelNotch;
    triggerAction(up ? SliderSingleStepAdd : SliderSingleStepSub);
    Notify(TrackEvent::Step);
    Notify(TrackEvent::EndTrack);
  }
}

void TrackBar::changeEvent(QEvent* event) {
  // A bar disabled under the pointer drops the action in progress; no release will come.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    Repeat.stop();
    Pressed = Press::None;
  }
  QSlider::changeEvent(event);
}
