#pragma once
// The main window's status bar: the port with its state on the first row, the last action's
// result on the two rows below. Each field shows as much of its text as fits (the whole text
// in its tool tip) and gives screen readers its name with the whole text ("Port: COM1 · …"),
// the text also as its value. The port's text loses its least telling part first
// (status::FitPortText), not its middle.

#include <QFontMetrics>
#include <QLabel>

#include <functional>
#include <QStatusBar>

class StatusField : public QLabel {
  Q_OBJECT

public:
  StatusField(const QString& name, int lines, Qt::TextElideMode elide, QWidget* parent);

  void SetText(const QString& text);
  const QString& Text() const { return Full; }
  // A line added under the text in the tool tip (which then shows even when all fits).
  void SetNote(const QString& note);
  // The width the whole text needs on one line.
  int NaturalWidth() const;
  // Where set, what of a text shows in a width (one line), in place of the elide mode's cut.
  std::function<QString(const QString& text, const QFontMetrics& metrics, int width)> Fitter;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Fit();

  QString Full;
  QString Note;
  int Lines;
  Qt::TextElideMode Elide;
};

class StatusBar : public QStatusBar {
  Q_OBJECT

public:
  explicit StatusBar(QWidget* parent);

  // `note`: what to know about how the port runs, in the state's tool tip.
  // `device`: the device's whole name where the port text shortens it (for the tool tip).
  void ShowPort(const QString& port, const QString& state, const QString& note = {}, const QString& device = {});
  void ShowCamera(const QString& text);
  void ShowAction(const QString& text);

  StatusField* Port;
  StatusField* Camera;  // the camera in use and its speed, beside the port
  StatusField* PortState;
  StatusField* Action;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The first row: the camera and the state as wide as they need (the state up to half), the
  // port the rest.
  void Place();

  QWidget* Fields;
};
