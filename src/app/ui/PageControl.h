#pragma once
// Tab pages whose tab row wraps onto several rows, so that every caption stays visible at the
// window's designed width (Qt's own tab bar scrolls instead). The tabs are checkable buttons
// over a stack of pages; Ctrl+Tab and Ctrl+Shift+Tab switch pages from the keyboard.

#include <QToolButton>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;

// One tab of the row.
class TabButton : public QToolButton {
  Q_OBJECT

public:
  explicit TabButton(QWidget* parent);

protected:
  // Drawn here rather than by a style sheet: a sheet on every tab is the slowest part of
  // building the main window.
  void paintEvent(QPaintEvent* event) override;
};

class PageControl : public QWidget {
  Q_OBJECT

public:
  explicit PageControl(QWidget* parent = nullptr);

  // Adds a page with its tab caption; returns the page's index.
  int addTab(QWidget* page, const QString& caption);
  int count() const;
  int currentIndex() const;
  void setCurrentIndex(int index);
  QWidget* widget(int index) const;
  QWidget* currentWidget() const;
  QString tabText(int index) const;
  QToolButton* tabButton(int index) const;
  // How many rows the tabs take at the current width.
  int tabRows() const { return Rows; }

signals:
  void currentChanged(int index);

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

private:
  void LayoutTabs();
  int TabHeight() const;

  QWidget* TabArea;
  QStackedWidget* Stack;
  QButtonGroup* Group;
  std::vector<QToolButton*> Tabs;
  int Rows = 1;
};
