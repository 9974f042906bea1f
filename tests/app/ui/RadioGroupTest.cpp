// RadioGroup's item index and click event: every change of the selected item raises one click,
// by the user or by code; picking the selected item again, and clearing by code, raise none.
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "ui/RadioGroup.h"

namespace {

struct Case {
  const char* what;
  int startIndex;                             // set before counting
  std::function<void(RadioGroup&)> action;
  int indexAfter;
  int clicks;
};

void ClickItem(RadioGroup& group, int item) {
  QRadioButton* b = group.Item(item);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(7, b->height() / 2));
}

}  // namespace

TEST(RadioGroup, IndexAndClickRules) {
  const Case cases[] = {
      {"user picks another item", 0, [](RadioGroup& g) { ClickItem(g, 2); }, 2, 1},
      {"user picks the selected item", 1, [](RadioGroup& g) { ClickItem(g, 1); }, 1, 0},
      {"user moves with the arrow key", 0,
       [](RadioGroup& g) {
         QApplication::setActiveWindow(g.window());
         g.Item(0)->setFocus();
         QTest::keyClick(g.Item(0), Qt::Key_Down);
       },
       1, 1},
      {"code selects another item", 0, [](RadioGroup& g) { g.SetItemIndex(1); }, 1, 1},
      {"code selects the selected item", 2, [](RadioGroup& g) { g.SetItemIndex(2); }, 2, 0},
      {"code clears", 1, [](RadioGroup& g) { g.SetItemIndex(-1); }, -1, 0},
      {"code sets below -1", 1, [](RadioGroup& g) { g.SetItemIndex(-7); }, -1, 0},
      {"code selects from none", -1, [](RadioGroup& g) { g.SetItemIndex(0); }, 0, 1},
      {"code goes beyond the last item", 0, [](RadioGroup& g) { g.SetItemIndex(9); }, 2, 1},
      {"beyond the end while the last is selected", 2, [](RadioGroup& g) { g.SetItemIndex(3); }, 2, 0},
      {"code sets a disabled group", 0,
       [](RadioGroup& g) {
         g.setEnabled(false);
         g.SetItemIndex(1);
       },
       1, 1},
      {"user clicks a disabled group", 0,
       [](RadioGroup& g) {
         g.setEnabled(false);
         ClickItem(g, 1);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    QWidget window;
    RadioGroup group("Mode", {"One", "Two", "Three"}, 1, &window);
    group.setGeometry(0, 0, 160, 90);
    window.show();
    group.SetItemIndex(c.startIndex);
    int clicks = 0;
    QObject::connect(&group, &RadioGroup::Click, [&clicks] { ++clicks; });
    c.action(group);
    EXPECT_EQ(group.ItemIndex(), c.indexAfter) << c.what;
    EXPECT_EQ(clicks, c.clicks) << c.what;
    // The buttons show what the index says.
    for (int i = 0; i < group.Count(); ++i) EXPECT_EQ(group.Item(i)->isChecked(), i == c.indexAfter) << c.what;
  }
}

// Tab into a group lands on the chosen item, wherever it was chosen from (code, mouse, arrow
// keys), and Tab goes on out of the group; Space there keeps the choice. With none chosen it
// lands on the first item.
TEST(RadioGroup, TabLandsOnTheChosenItem) {
  const struct {
    const char* what;
    std::function<void(RadioGroup&)> choose;
    int landsOn;
  } cases[] = {
      {"chosen by code", [](RadioGroup& g) { g.SetItemIndex(1); }, 1},
      {"chosen by the mouse", [](RadioGroup& g) { ClickItem(g, 2); }, 2},
      {"chosen by the arrow key",
       [](RadioGroup& g) {
         g.SetItemIndex(2);
         g.Item(2)->setFocus();
         QTest::keyClick(g.Item(2), Qt::Key_Up);
       },
       1},
      {"none chosen", [](RadioGroup& g) { g.SetItemIndex(-1); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* before = new QLineEdit(&window);
    before->setGeometry(0, 0, 100, 20);
    auto* group = new RadioGroup("Baud Rate", {"1200 bps", "4800 bps", "9600 bps"}, 1, &window);
    group->setGeometry(0, 30, 160, 90);
    auto* after = new QLineEdit(&window);
    after->setGeometry(0, 130, 100, 20);
    window.show();
    QApplication::setActiveWindow(&window);
    group->SetItemIndex(0);
    c.choose(*group);
    const int chosen = group->ItemIndex();
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(group->Item(c.landsOn)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(group->ItemIndex(), c.landsOn == 0 && chosen < 0 ? 0 : chosen);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(group->Item(group->ItemIndex() < 0 ? 0 : group->ItemIndex())->hasFocus());
  }
}
