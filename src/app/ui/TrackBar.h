#pragma once
// A horizontal slider whose Change event follows the classic track bar: once for a code change
// to a different (clamped) position, and once for every scroll notification of a user action,
// also where the position stays: a step by key, channel click or wheel notch, each new thumb
// position while dragging, the thumb's release, and the end of tracking when the key or the
// mouse button is released. Handlers read Position(), so Change comes after the move.
// A bar with a caption shows its value in its tool tip ("Chroma: 5 of 8"), which screen readers
// also read as its description, and pops the tool tip up while the user moves it.

#include <QBasicTimer>
#include <QSlider>

class TrackBar : public QSlider {
  Q_OBJECT

public:
  // What raised the last Change.
  enum class TrackEvent { Code, Step, ThumbTrack, ThumbPosition, EndTrack };

  // Single and page step 1, a tick at every position; the start position raises nothing.
  TrackBar(int minimum, int maximum, int position, QWidget* parent);

  int Position() const { return value(); }
  // Clamps to the range; raises Change only if the position moves.
  void SetPosition(int position);
  TrackEvent LastEvent() const { return Last; }
  void SetCaption(const QString& caption);

signals:
  void Change();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  enum class Press { None, Channel, Thumb };

  void Notify(TrackEvent kind);
  void UpdateToolTip();
  void ShowValue();
  SliderAction KeyAction(int key) const;
  int Pick(const QPoint& point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }
  QRect HandleRect() const;
  int ValueAt(int pixel) const;
  // A page toward the pressed point, none while the thumb is over it.
  SliderAction ChannelAction() const;

  QString Caption;
  TrackEvent Last = TrackEvent::Code;
  Press Pressed = Press::None;
  int PressPixel = 0;                        // channel click: where the button went down
  SliderAction PageAction = SliderNoAction;  // and the way it pages
  int ClickOffset = 0;                       // drag: the pointer's offset into the thumb
  int WheelDelta = 0;                        // wheel rotation not yet a whole notch
  QBasicTimer Repeat;
};
