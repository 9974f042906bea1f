// The windows at their designed size: designed places, every tab caption in view, nothing
// clipped and nothing overlapping on any page.
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "ControlsFixture.h"
#include "windows/AboutWindow.h"

namespace {

// Failure text needs both parts: the object name may be empty, and the class name comes from the
// meta-object, so it gives the widget's real type even through a QWidget pointer.
std::string Describe(const QWidget* w) {
  return w->objectName().toStdString() + " (" + w->metaObject()->className() + ")";
}

}  // namespace

using Layout = ControlsFixture;

TEST_F(Layout, DesignedPlaces) {
  TForm1* f = Form1();
  const struct {
    QWidget* widget;
    QRect rect;
  } places[] = {
      {f->rdCOM, {13, 13, 105, 59}},   {f->B_R, {124, 13, 104, 59}},      {f->IDNumber, {234, 13, 105, 59}},
      {f->ID_Num, {20, 33, 65, 21}},   {f->IOOperate, {189, 78, 150, 170}}, {f->Filename, {189, 260, 150, 21}},
      {f->Menu, {26, 98, 33, 26}},     {f->Button3, {65, 98, 46, 26}},     {f->Button4, {117, 98, 46, 26}},
      {f->BitBtn2, {78, 163, 33, 26}}, {f->BitBtn4, {33, 202, 33, 26}},    {f->BitBtn6, {78, 202, 33, 26}},
      {f->BitBtn5, {124, 202, 33, 26}}, {f->BitBtn3, {78, 241, 33, 26}},
      {W.Form4->Label3, {52, 20, 140, 16}}, {W.Form4->Label1, {246, 20, 66, 16}}, {W.Form4->OK, {246, 51, 65, 20}},
  };
  // geometry() is relative to each widget's parent, so moving a widget into another container
  // changes the expected numbers even if it looks the same on screen.
  for (const auto& p : places) EXPECT_EQ(p.widget->geometry(), p.rect) << Describe(p.widget);
  EXPECT_EQ(f->Label1->pos(), QPoint(33, 20));
  // Their texts fit the designed boxes.
  for (QLabel* label : {f->Label1, W.Form4->Label3, W.Form4->Label1}) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << Describe(label);
    // Two pixels of slack for the line height: a label 16 high accepts a font up to 18 high. The
    // width above gets none.
    EXPECT_LE(label->fontMetrics().height(), label->height() + 2) << Describe(label);
  }
}

TEST_F(Layout, AllTabCaptionsAreInViewAtTheDesignedSize) {
  PageControl* pages = Form1()->PageControl1;
  // Fatal on a mismatch, because the fixed indices 7 and 1 below rely on this count.
  ASSERT_EQ(pages->count(), 9);
  EXPECT_GE(pages->tabRows(), 2);
  for (int i = 0; i < pages->count(); ++i) {
    QToolButton* tab = pages->tabButton(i);
    EXPECT_TRUE(tab->isVisible()) << i;
    // Compares like with like only while the tab buttons are direct children of the page control,
    // since geometry() is in parent coordinates.
    EXPECT_TRUE(pages->rect().contains(tab->geometry())) << pages->tabText(i).toStdString();
    EXPECT_GE(tab->width(), tab->fontMetrics().horizontalAdvance(tab->text())) << pages->tabText(i).toStdString();
    // Taking only j < i tests each pair once, 36 pairs for nine tabs.
    for (int j = 0; j < i; ++j) EXPECT_FALSE(tab->geometry().intersects(pages->tabButton(j)->geometry()));
  }
  // A click on a tab shows its page.
  pages->tabButton(7)->click();
  EXPECT_EQ(pages->currentIndex(), 7);
  // A screen reader sees page tabs by their captions and can press them.
  QAccessibleInterface* sync = QAccessible::queryAccessibleInterface(pages->tabButton(1));
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->role(), QAccessible::PageTab);
  EXPECT_EQ(sync->text(QAccessible::Name), "Sync");
  // Page 7 is still current from the click above, so tab 1 must start unselected for the press to
  // prove anything.
  EXPECT_FALSE(sync->state().selected);
  sync->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_TRUE(sync->state().selected);
}

TEST_F(Layout, NothingOnAnyPageIsClippedOrOverlaps) {
  PageControl* pages = Form1()->PageControl1;
  for (int p = 0; p < pages->count(); ++p) {
    // Descendants of a page that is not showing report isVisible() as false, so without this step
    // the checks below would skip them and pass.
    ShowPage(p);
    QWidget* page = pages->widget(p);
    QList<QWidget*> parents = page->findChildren<QWidget*>();
    // findChildren leaves out the page itself, whose direct children need checking too.
    parents << page;
    for (QWidget* parent : parents) {
      if (!parent->isVisible()) continue;
      const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
      for (QWidget* child : children) {
        if (!child->isVisible() || child->isWindow()) continue;
        EXPECT_TRUE(parent->rect().contains(child->geometry()))
            << "page " << p << ": " << Describe(child) << " sticks out of " << Describe(parent);
        // The setting pages are laid out by size hints; the first page keeps its designed pixels.
        if (p > 0 && (!qobject_cast<QFrame*>(child) || qobject_cast<QLabel*>(child))) {
          // QLabel derives from QFrame, so the condition lets labels back in while other frames,
          // scroll areas included, are exempt.
          EXPECT_GE(child->height(), child->minimumSizeHint().height()) << "page " << p << ": " << Describe(child);
        }
        for (QWidget* other : children) {
          if (other == child || !other->isVisible() || other->isWindow()) continue;
          // The Key Control page's frames lie behind their keys by design.
          if (other->inherits("QFrame") && !other->inherits("QLabel") && !other->inherits("QAbstractScrollArea") &&
              QString(other->metaObject()->className()) == "QFrame") {
            continue;
          }
          // Each pair comes up in both orders, so a plain frame must be passed over on this side
          // as well. It has already had its containment check.
          if (QString(child->metaObject()->className()) == "QFrame") continue;
          EXPECT_FALSE(child->geometry().intersects(other->geometry()))
              << "page " << p << ": " << Describe(child) << " overlaps " << Describe(other);
        }
      }
    }
  }
}
