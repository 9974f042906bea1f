// The camera list as a screen reader's bridge meets it: with accessibility on and every event
// followed up as the Linux bridge does (the event's control, its state and name, the table's
// focused and selected cells), using the list and then taking the windows down as the
// program's exit does says nothing on Qt's message channel about tables or their cells.
// The reader keeps the table's child count as it read it when the focus met the table, less
// the children it heard go, and as the windows go asks for each of those children by its
// index, as its tree of the bus does; the bridge hands that index to the table unchecked.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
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
// The table the reader has met, and how many children it knows of.
QPointer<QObject> KnownTable;
int KnownChildren = 0;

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
  // A cell's focus is the table's too.
  QAccessibleInterface* table = a->tableInterface() != nullptr ? a : a->parent();
  if (table != nullptr && table->tableInterface() != nullptr) {
    if (event->type() == QAccessible::Focus) {
      KnownTable = table->object();
      KnownChildren = table->childCount();
    } else if (event->type() == QAccessible::ObjectDestroyed && a != table && table->object() == KnownTable) {
      --KnownChildren;  // the bridge's "children-changed:remove" on the table
    }
  }
  Visit(a);
  Visit(a->parent());
  if (QAccessibleInterface* w = QAccessible::queryAccessibleInterface(QApplication::activeWindow())) {
    for (int i = 0; i < w->childCount(); ++i) Visit(w->child(i));
  }
}

class ScreenReader : public AppFixture {
protected:
  void SetUp() override {
    // Qt's offscreen platform never switches accessibility on, and without it no widget
    // sends an event: these run on the accessibility bus (tests/accessibility/session.sh).
    if (QGuiApplication::platformName() != "xcb" || qEnvironmentVariableIsEmpty("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
      GTEST_SKIP() << "needs the accessibility bus (ctest's accessibility_events)";
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) << "the bridge never switched on";
    Said = &Messages;
    KnownTable = nullptr;
    KnownChildren = 0;
    Before = qInstallMessageHandler(Keep);
    QAccessible::installUpdateHandler(AsTheBridgeDoes);
    AppFixture::SetUp();
    Form1()->TransferWaitHook = [](std::uint32_t, const std::function<bool()>&) {};
  }
  void TearDown() override {
    if (Said == nullptr) return;  // skipped
    AppFixture::TearDown();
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
  // The reader meets the table with its three rows, the last one current; then the rows go
  // down to one while the focus is in the IDs box.
  d->Table->setFocus();
  QTest::keyClick(d->Table, Qt::Key_End);
  typeIds("40");
  QApplication::processEvents();
  ASSERT_EQ(d->Table->rowCount(), 1);
  ASSERT_EQ(KnownTable, d->Table);
  // The children the reader knows of, asked as the windows go.
  if (QAccessibleInterface* table = QAccessible::queryAccessibleInterface(KnownTable)) {
    for (int i = 0; i < KnownChildren; ++i) (void)table->child(i);
  }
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
