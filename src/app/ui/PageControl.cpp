/*
 * Shows one of several pages under one or more rows of tabs. An index means the same page in Tabs,
 * in the button group and in the stack, and addTab keeps the three in step. Tab clicks and the
 * Ctrl+Tab shortcuts end in setCurrentIndex, which checks the tab, switches the stack and emits
 * currentChanged. LayoutTabs places the tabs and the stack by hand, so it has to run again
 * whenever a tab is added or the size, font or style changes.
 */
#include "ui/PageControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// Added to the caption's width as a whole, so about 5 pixels on either side.
constexpr int kTabPadding = 10;
constexpr int kTabRadius = 3;

// Screen readers meet the tabs as page tabs, the selected one marked, pressable by name.
class AccessibleTab final : public QAccessibleWidget {
public:
  explicit AccessibleTab(QWidget* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Button()->text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = Button()->isChecked();
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Takes the same way as a mouse click: the group emits idClicked, which leads to
    // setCurrentIndex.
    if (name == pressAction()) Button()->click();
  }

private:
  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Qt passes in the class name of the object it needs an interface for; null leaves the object to
// other factories.
QAccessibleInterface* TabFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TabButton") && object && object->isWidgetType()) {
    return new AccessibleTab(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

TabButton::TabButton(QWidget* parent) : QToolButton(parent) {
  // A static initialiser runs once, at the first tab made, so further tabs do not install the
  // factory again.
  static const bool installed = [] {
    QAccessible::installFactory(TabFactory);
    return true;
  }();
  (void)installed;
}

// Looks like a tab: flat sides and rounded top corners, the chosen one in the page's colour
// (joined to the page below), the one with the keyboard focus with its caption underlined.
void TabButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0.5);
  // The path stays open at the bottom: filling closes it by itself, but drawing puts no line
  // there, so the chosen tab runs into the page.
  QPainterPath outline;
  outline.moveTo(r.bottomLeft());
  outline.lineTo(r.left(), r.top() + kTabRadius);
  outline.quadTo(r.topLeft(), QPointF(r.left() + kTabRadius, r.top()));
  outline.lineTo(r.right() - kTabRadius, r.top());
  outline.quadTo(r.topRight(), QPointF(r.right(), r.top() + kTabRadius));
  outline.lineTo(r.bottomRight());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(outline, isChecked() ? palette().window() : QBrush(QColor(0xe4, 0xe4, 0xe4)));
  p.setPen(QColor(0x9a, 0x9a, 0x9a));
  p.drawPath(outline);
  p.setRenderHint(QPainter::Antialiasing, false);
  QFont f = font();
  f.setUnderline(hasFocus());
  p.setFont(f);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

PageControl::PageControl(QWidget* parent) : QWidget(parent) {
  TabArea = new QWidget(this);
  TabArea->setObjectName("TabRows");
  Stack = new QStackedWidget(this);
  Stack->setFrameShape(QFrame::StyledPanel);
  Group = new QButtonGroup(this);
  Group->setExclusive(true);
  connect(Group, &QButtonGroup::idClicked, this, &PageControl::setCurrentIndex);

  auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
  next->setContext(Qt::WindowShortcut);
  connect(next, &QShortcut::activated, this, [this] {
    if (count() > 0) setCurrentIndex((currentIndex() + 1) % count());
  });
  // Qt reports Tab pressed with Shift as Key_Backtab.
  auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
  previous->setContext(Qt::WindowShortcut);
  connect(previous, &QShortcut::activated, this, [this] {
    // Adding count() keeps the sum from going negative: from page 0 of 3, (0 + 3 - 1) % 3 = 2, the
    // last page.
    if (count() > 0) setCurrentIndex((currentIndex() + count() - 1) % count());
  });
}

int PageControl::addTab(QWidget* page, const QString& caption) {
  const int index = count();
  auto* tab = new TabButton(TabArea);
  tab->setObjectName(QString("Tab%1").arg(index + 1));
  tab->setText(caption);
  tab->setCheckable(true);
  // The Tab key can reach a tab, but clicking one does not take the focus from the control that
  // has it.
  tab->setFocusPolicy(Qt::TabFocus);
  Group->addButton(tab, index);
  Tabs.push_back(tab);
  Stack->addWidget(page);
  // The stack makes its first page current by itself, so only the tab needs marking, and
  // currentChanged is not emitted for it.
  if (index == 0) tab->setChecked(true);
  LayoutTabs();
  return index;
}

int PageControl::count() const { return static_cast<int>(Tabs.size()); }

int PageControl::currentIndex() const { return Stack->currentIndex(); }

void PageControl::setCurrentIndex(int index) {
  if (index < 0 || index >= count()) return;
  // The exclusive group unchecks the previous tab. setChecked does not emit idClicked, so this
  // cannot call itself again.
  Tabs[static_cast<std::size_t>(index)]->setChecked(true);
  if (index == Stack->currentIndex()) return;
  Stack->setCurrentIndex(index);
  emit currentChanged(index);
}

QWidget* PageControl::widget(int index) const { return Stack->widget(index); }

QWidget* PageControl::currentWidget() const { return Stack->currentWidget(); }

QString PageControl::tabText(int index) const {
  return index >= 0 && index < count() ? Tabs[static_cast<std::size_t>(index)]->text() : QString();
}

QToolButton* PageControl::tabButton(int index) const {
  return index >= 0 && index < count() ? Tabs[static_cast<std::size_t>(index)] : nullptr;
}

int PageControl::TabHeight() const { return fontMetrics().height() + 6; }

void PageControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutTabs();
}

bool PageControl::event(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) LayoutTabs();
  return QWidget::event(event);
}

// Fills rows from the left with as many tabs as fit, then widens each row's tabs to the full
// width, as a multi-row tab control does.
void PageControl::LayoutTabs() {
  // Leaves 2 pixels free at each side, which is why x starts at 2 below.
  const int width = std::max(1, this->width() - 4);
  std::vector<std::vector<QToolButton*>> rows(1);
  int used = 0;
  for (QToolButton* tab : Tabs) {
    const int w = tab->fontMetrics().horizontalAdvance(tab->text()) + kTabPadding;
    // An empty row takes its tab even when that is too wide, so a narrow control does not produce
    // empty rows.
    if (!rows.back().empty() && used + w > width) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(tab);
    used += w;
  }
  Rows = static_cast<int>(rows.size());
  const int h = TabHeight();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    int natural = 0;
    for (QToolButton* tab : rows[r]) natural += tab->fontMetrics().horizontalAdvance(tab->text()) + kTabPadding;
    // A single row keeps its natural widths. Among several rows, a tab too wide for its own gets a
    // negative extra and is cut to fit: 120 in a width of 100 gives -20.
    const int extra = rows.size() > 1 ? width - natural : 0;
    int x = 2;
    const int n = static_cast<int>(rows[r].size());
    for (int i = 0; i < n; ++i) {
      QToolButton* tab = rows[r][static_cast<std::size_t>(i)];
      int w = tab->fontMetrics().horizontalAdvance(tab->text()) + kTabPadding;
      // The remainder goes out one pixel at a time from the left: 11 extra over 3 tabs adds 4, 4
      // and 3, so the row ends exactly at the full width.
      w += extra / n + (i < extra % n ? 1 : 0);
      tab->setGeometry(x, static_cast<int>(r) * h, w, h);
      x += w;
    }
  }
  TabArea->setGeometry(0, 0, this->width(), Rows * h);
  // The page gets what the rows leave, and height 0 rather than a negative one when the control is
  // lower than its tabs.
  Stack->setGeometry(0, Rows * h, this->width(), std::max(0, height() - Rows * h));
}
