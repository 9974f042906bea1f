#pragma once
// The main window's status bar: the port with its state on the first row, the last action's
// result on the two rows below. Each field shows as much of its text as fits (the whole text
// in its tool tip) and gives screen readers its name and the whole text as its value.

#include <QLabel>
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
  void ShowPort(const QString& port, const QString& state, const QString& note = {});
  void ShowAction(const QString& text);

  StatusField* Port;
  StatusField* PortState;
  StatusField* Action;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Place();  // the first row: the state as wide as it needs (up to half), the port the rest

  QWidget* Fields;
};
