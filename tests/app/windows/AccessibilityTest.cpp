// The camera list as a screen reader's bridge meets it: with accessibility on and every event
// followed up as the Linux bridge does (the event's control, its state and name, the table's
// focused and selected cells), using the list and then taking the windows down as the
// program's exit does says nothing on Qt's message channel about tables or their cells.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "AppFixture.h"
#include "windows/CameraListDialog.h"

namespace {

std::vector<std::string>* Said = nullptr;
QtMessageHandler Before = nullptr;

void Keep(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (Said != nullptr) Said->push_back(text.toStdString());
  if (Before != nullptr) Before(type, context, text);
}

void Visit(QAccessibleInterface* a) {
  if (a == nullptr || !a->isValid()) return;
  (void)a->state();
  (void)a->text(QAccessible::Name);
  if (QAccessibleTableInterface* t = a->tableInterface()) (void)t->selectedCells();
  (void)a->focusChild();
}

// What the bridge asks of each event, and of the window it happened in.
void AsTheBridgeDoes(QAccessibleEvent* event) {
  QAccessibleInterface* a = event->accessibleInterface();
  if (a == nullptr) return;
  Visit(a);
  Visit(a->parent());
  if (QAccessibleInterface* w = QAccessible::queryAccessibleInterface(QApplication::activeWindow())) {
    for (int i = 0; i < w->childCount(); ++i) Visit(w->child(i));
  }
}

class ScreenReader : public AppFixture {
protected:
  void SetUp() override {
    Said = &Messages;
    Before = qInstallMessageHandler(Keep);
    QAccessible::installUpdateHandler(AsTheBridgeDoes);
    QAccessible::setActive(true);
    AppFixture::SetUp();
    Form1()->TransferWaitHook = [](std::uint32_t, const std::function<bool()>&) {};
  }
  void TearDown() override {
    AppFixture::TearDown();
    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    qInstallMessageHandler(Before);
    Said = nullptr;
  }

  std::vector<std::string> Messages;
};

TEST_F(ScreenReader, UsingTheCameraListAndExitingSaysNothingOfItsTable) {
  // The handler hears Qt's message channel, so the test cannot pass unheard.
  qWarning("probe");
  ASSERT_FALSE(Messages.empty());
  ASSERT_EQ(Messages.back(), "probe");
  Messages.clear();
  Form1()->show();
  Form1()->CameraList1->trigger();
  CameraListDialog* d = Form1()->CameraList;
  ASSERT_NE(d, nullptr);
  QApplication::setActiveWindow(d);
  QTemporaryDir dir;
  d->ChooseFolder = [&dir] { return dir.path().toStdString(); };
  d->Confirm = [](const std::string&) { return true; };
  const auto typeIds = [d](const char* ids) {
    d->Ids->setFocus();
    d->Ids->setText(ids);
    QTest::keyClick(d->Ids, Qt::Key_Return);
  };
  typeIds("5,7,40");
  d->Table->setFocus();
  QTest::keyClick(d->Table, Qt::Key_Down);
  QTest::keyClick(d->Table, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(d->Table, Qt::Key_Tab);  // on to Back Up
  d->BackUp->click();
  ASSERT_TRUE(QTest::qWaitFor([d] { return !d->Running(); }, 5000));
  EXPECT_EQ(d->Table->item(1, 2)->text().toStdString(), "no answer");
  // Fewer rows than before, the last one current.
  d->Table->setFocus();
  QTest::keyClick(d->Table, Qt::Key_End);
  typeIds("40");
  d->Table->setFocus();
  typeIds("");
  QApplication::processEvents();
  W = Windows();  // as the program's end takes its windows down
  QApplication::processEvents();

  std::vector<std::string> aboutTables;
  for (const std::string& m : Messages) {
    if (m.find("QAccessibleTable") != std::string::npos || m.find("accessible child") != std::string::npos) {
      aboutTables.push_back(m);
    }
  }
  EXPECT_TRUE(aboutTables.empty()) << testing::PrintToString(aboutTables);
}

}  // namespace
