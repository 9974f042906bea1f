// The setting controls on their pages: what each choice sends, keeps and enables.
#include <QGroupBox>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <functional>

#include "ControlsFixture.h"
#include "protocol/Settings.h"
#include "ui/ClickGroupBox.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

struct Choice {
  const char* control;
  QStringList items;
  int selectedAtStart;
  std::uint8_t code;
  std::size_t index;
  const char* caption;
};

// Written down from the register and control tables, not taken from the program.
const Choice kChoices[] = {
    {"SYNC", {"INT", "Line Lock"}, 0, 0x80, 1, "Sync"},
    {"SHUT", {"1/60 (1/50)", "1/100 (1/120)", "1/250", "1/500", "1/1k", "1/2k", "1/4k", "1/10k", "AES"}, 0, 0x83, 4,
     "Shutter"},
    {"AES_M", {"1/2k", "1/5k", "1/10k", "1/20k", "1/50k", "1/100k"}, 4, 0x84, 5, "AES MAX"},
    {"BLC", {"OFF", "CENTER 1", "CENTER 2", "DOOR WAY 1", "DOOR WAY 2", "LOW HALF", "UP HALF"}, 0, 0x87, 8,
     "Backlight Windows "},
    {"AGC", {"OFF", "18 dB", "22 dB", "26 dB", "30 dB", "32 dB", "34 dB", "36 dB", "SENS UP"}, 6, 0x89, 10, "AGC"},
    {"GAMMA", {"0.45", "0.8", "1"}, 0, 0x8C, 13, "Gamma"},
    {"WB", {"ATW", "MWB", "PUSH"}, 0, 0x90, 17, "White Balance"},
    {"ATW", {"2700k ~ 9100k", "2500k ~ 15000k"}, 0, 0x91, 18, "ATW"},
    {"DN", {"Fuzzy", "IR Pass", "IR Cut"}, 0, 0x96, 23, "DN"},
    {"DN_L", {"High", "Low"}, 0, 0x97, 24, "Day / Night Level"},
    {"CK", {"OFF", "Auto"}, 1, 0x95, 22, "Color Killer"},
    {"BURST", {"ON", "OFF"}, 1, 0x95, 22, "Burst"},
};

// Clicks the item's round mark, as a user does.
void ClickItem(RadioGroup* group, int item) {
  QRadioButton* button = group->Item(item);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(7, button->height() / 2));
}

}  // namespace

using SettingControls = ControlsFixture;

TEST_F(SettingControls, EveryChoiceSendsItsItemAndKeepsItInTheBlock) {
  EnterId("300");
  for (const Choice& c : kChoices) {
    auto* group = Form1()->findChild<RadioGroup*>(c.control);
    ASSERT_NE(group, nullptr) << c.control;
    EXPECT_EQ(group->title(), c.caption);
    ASSERT_EQ(group->Count(), c.items.size()) << c.control;
    for (int i = 0; i < group->Count(); ++i) EXPECT_EQ(group->Item(i)->text(), c.items[i]);
    EXPECT_EQ(group->ItemIndex(), c.selectedAtStart) << c.control;

    // Some choices are usable only in one mode of another.
    if (std::string(c.control) == "AES_M") Form1()->SHUT->Item(8)->click();
    if (std::string(c.control) == "BURST") Form1()->DN->Item(1)->click();
    if (std::string(c.control) == "CK" || std::string(c.control) == "DN_L") Form1()->DN->Item(0)->click();
    if (std::string(c.control) == "ATW") Form1()->WB->Item(0)->click();
    ASSERT_TRUE(group->isEnabled()) << c.control;

    // Every item once, ending on the one selected before.
    const int start = group->ItemIndex();
    for (int k = 1; k <= group->Count(); ++k) {
      const int item = (start + k) % group->Count();
      Mark();
      ClickItem(group, item);
      const auto value = static_cast<std::uint8_t>(item + 1);
      const Bytes expected = Packet(c.code, value, 0, 300);
      EXPECT_EQ(Sent(), expected) << c.control << " item " << item;
      EXPECT_EQ(Logged(), HexLogText(ByteArray(expected)));
      EXPECT_EQ(Form1()->StdData[c.index], value);
      EXPECT_EQ(GridValue(static_cast<int>(c.index) + 1), HexCellText(value));
    }
    // Picking the selected item again sends nothing.
    Mark();
    ClickItem(group, group->ItemIndex());
    EXPECT_TRUE(Sent().empty()) << c.control;
  }
}

TEST_F(SettingControls, SetAndTheBacklightGroupSendTheirRegisters) {
  Form1()->WB->Item(2)->click();  // PUSH
  Form1()->StdData[21] = 7;
  Mark();
  Form1()->SET->click();
  EXPECT_EQ(Sent(), Packet(0x94, 0));
  EXPECT_EQ(Form1()->StdData[21], 0);
  Mark();
  Form1()->SET->click();
  EXPECT_EQ(Sent(), Packet(0x94, 0));

  ShowPage(4);
  Form1()->BLC->Item(3)->click();
  Mark();
  // A click on the group itself, outside its track bar.
  QTest::mouseClick(Form1()->GroupBox6, Qt::LeftButton, {}, QPoint(4, Form1()->GroupBox6->height() - 3));
  EXPECT_EQ(Sent(), Packet(0x87, 4));
  EXPECT_TRUE(Form1()->TrackBar3->isEnabled());
}

namespace {

struct BarRow {
  const char* name;  // the setting's stable name
  const char* control;
  const char* page;
  const char* group;         // object name of the group around the bar
  const char* groupCaption;
  const char* caption;       // the group's caption, or the row label in a shared group
  int maximum;
  int start;
  std::uint8_t code;
  std::size_t index;
};

// Written down from the control and register tables, not taken from the program.
const BarRow kBars[] = {
    {"bright_day", "TrackBar1", "Bright", "GroupBox4", "Bright Level - Day", "Bright Level - Day", 18, 7, 0x86, 7},
    {"bright_night", "TrackBar4", "Bright", "GroupBox5", "Bright Level - Night", "Bright Level - Night", 18, 18, 0x85,
     6},
    {"blc_level", "TrackBar3", "BLC", "GroupBox6", "Backlight  Level", "Backlight  Level", 8, 4, 0x88, 9},
    {"aperture_h", "TrackBar5", "Configure 2", "GroupBox7", "Aperture", "H-APT", 8, 4, 0x8A, 11},
    {"aperture_v", "TrackBar6", "Configure 2", "GroupBox7", "Aperture", "V-APT", 8, 4, 0x8B, 12},
    {"pedestal", "TrackBar7", "Configure 2", "GroupBox8", "Pedestal", "Pedestal", 8, 4, 0x8D, 14},
    {"chroma", "TrackBar8", "Configure 2", "GroupBox9", "Chroma", "Chroma", 8, 4, 0x8E, 15},
    {"mwb_r_gain", "TrackBar9", "White Balance", "GroupBox10", "MWB", "R-Gain", 16, 8, 0x92, 19},
    {"mwb_b_gain", "TrackBar10", "White Balance", "GroupBox10", "MWB", "B-Gain", 16, 8, 0x93, 20},
    {"v_phase", "TrackBar2", "Sync", "GroupBox3", "V - Phase", "V - Phase", 280, 0, 0x81, 2},
};

std::string PageOf(TForm1* f, const QWidget* w) {
  for (int i = 0; i < f->PageControl1->count(); ++i) {
    if (f->PageControl1->widget(i)->isAncestorOf(w)) return f->PageControl1->tabText(i).toStdString();
  }
  return "none";
}

int PageNumber(TForm1* f, const std::string& caption) {
  for (int i = 0; i < f->PageControl1->count(); ++i) {
    if (f->PageControl1->tabText(i).toStdString() == caption) return i;
  }
  return -1;
}

}  // namespace

// Each bar's range, start, caption and page, and the register its ends reach: End sends the
// highest value and Home the lowest (the phase through OK, its high part in the extension).
TEST_F(SettingControls, EveryBarHasItsRangeStartAndRegister) {
  TForm1* f = Form1();
  f->SYNC->Item(1)->click();  // Line Lock: the phase
  f->BLC->Item(1)->click();   // a backlight window: its level
  f->WB->Item(1)->click();    // MWB: the gains
  for (const BarRow& b : kBars) {
    SCOPED_TRACE(b.control);
    auto* bar = f->findChild<TrackBar*>(b.control);
    ASSERT_NE(bar, nullptr);
    const settings::Setting* s = settings::ByName(b.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Control, b.control);
    EXPECT_EQ(PageOf(f, bar), b.page);
    auto* group = qobject_cast<QGroupBox*>(bar->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->objectName(), b.group);
    EXPECT_EQ(group->title(), b.groupCaption);
    if (std::string(b.caption) != b.groupCaption) {
      const auto labels = group->findChildren<QLabel*>();
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                              [&](QLabel* l) { return l->buddy() == bar && l->text() == b.caption; }));
    }
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), b.maximum);
    EXPECT_EQ(bar->Position(), b.start);
    EXPECT_EQ(bar->toolTip().toStdString(),
              std::string(b.caption) + ": " + std::to_string(b.start) + " of " + std::to_string(b.maximum));

    ShowPage(PageNumber(f, b.page));
    ASSERT_TRUE(bar->isEnabled());
    bar->setFocus();
    const bool phase = std::string(b.control) == "TrackBar2";
    f->ChangeCount = 2;  // the next change event sends
    Mark();
    QTest::keyClick(bar, Qt::Key_End);
    if (phase) QTest::mouseClick(f->BitBtn7, Qt::LeftButton);
    const auto top = static_cast<std::uint8_t>(phase ? b.maximum % 256 : b.maximum + 1);
    const std::uint8_t high = phase && b.maximum >= 256 ? 1 : 0;
    EXPECT_EQ(Sent(), Packet(b.code, top, high));
    EXPECT_EQ(f->StdData[b.index], top);
    EXPECT_EQ(GridValue(static_cast<int>(b.index) + 1), HexCellText(top));
    if (phase) {
      EXPECT_EQ(f->StdData[b.index + 1], high);
    }

    bar->setFocus();
    Mark();
    QTest::keyClick(bar, Qt::Key_Home);
    if (phase) QTest::mouseClick(f->BitBtn7, Qt::LeftButton);
    const std::uint8_t bottom = phase ? 0 : 1;
    EXPECT_EQ(Sent(), Packet(b.code, bottom));
    EXPECT_EQ(f->StdData[b.index], bottom);
  }
}

// Every setting control on its page, the groups of a page from top to bottom, and what sits
// inside each group (top to bottom as well).
TEST_F(SettingControls, EveryControlSitsOnItsPageInOrder) {
  struct Group {
    const char* name;
    std::vector<const char*> inside;
  };
  const std::vector<std::pair<const char*, std::vector<Group>>> pages = {
      {"Sync", {{"SYNC", {}}, {"GroupBox3", {"Edit1", "TrackBar2"}}}},
      {"Shutter", {{"SHUT", {}}, {"AES_M", {}}}},
      {"Bright", {{"GroupBox4", {"TrackBar1"}}, {"GroupBox5", {"TrackBar4"}}}},
      {"BLC", {{"BLC", {}}, {"GroupBox6", {"TrackBar3"}}}},
      {"Configure 1", {{"AGC", {}}, {"GAMMA", {}}}},
      {"Configure 2", {{"GroupBox7", {"TrackBar5", "TrackBar6"}}, {"GroupBox8", {"TrackBar7"}},
                       {"GroupBox9", {"TrackBar8"}}}},
      {"White Balance", {{"WB", {}}, {"ATW", {}}, {"GroupBox10", {"TrackBar9", "TrackBar10"}}, {"PUSH", {"SET"}}}},
      {"Day / Night 1", {{"DN", {}}, {"DN_L", {}}, {"CK", {}}, {"BURST", {}}}},
  };
  TForm1* f = Form1();
  for (const auto& [page, groups] : pages) {
    ShowPage(PageNumber(f, page));
    const QWidget* above = nullptr;
    for (const Group& g : groups) {
      SCOPED_TRACE(std::string(page) + ": " + g.name);
      auto* group = f->findChild<QGroupBox*>(g.name);
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(PageOf(f, group), page);
      if (above != nullptr) {
        EXPECT_GE(group->y(), above->geometry().bottom());
      }
      above = group;
      const QWidget* before = nullptr;
      for (const char* name : g.inside) {
        auto* w = f->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(group->isAncestorOf(w)) << name;
        if (before != nullptr) {
          EXPECT_GT(w->mapTo(group, QPoint()).y(), before->mapTo(group, QPoint()).y()) << name;
        }
        before = w;
      }
    }
  }
  // The V-Phase box's OK sits beside the box.
  EXPECT_TRUE(f->GroupBox3->isAncestorOf(f->BitBtn7));
  const auto middle = [f](QWidget* w) { return w->mapTo(f->GroupBox3, w->rect().center()); };
  EXPECT_NEAR(middle(f->BitBtn7).y(), middle(f->Edit1).y(), 2);
  EXPECT_GT(middle(f->BitBtn7).x(), middle(f->Edit1).x());
  // The keys, the port and the transfers are on the first page.
  for (QWidget* w : std::initializer_list<QWidget*>{f->rdCOM, f->B_R, f->ID_Num, f->Menu, f->Button3, f->Button4,
                                                    f->BitBtn2, f->BitBtn3, f->BitBtn4, f->BitBtn5, f->BitBtn6,
                                                    f->IOOperate, f->Filename}) {
    EXPECT_EQ(PageOf(f, w), "Key Control") << w->objectName().toStdString();
  }
}

// The group's click is for the group itself: its labels and its bar, even disabled, are
// controls of their own.
TEST_F(SettingControls, OnlyAClickOutsideTheBacklightLevelsControlsSendsTheWindowAgain) {
  TForm1* f = Form1();
  ShowPage(4);
  // Clicked where they are: what they leave goes on to the group.
  const auto clickOn = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
  for (const int item : {3, 0}) {  // "DOOR WAY 1", then "OFF" with the bar disabled
    f->BLC->Item(item)->click();
    for (QLabel* label : f->GroupBox6->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      Mark();
      clickOn(label);
      EXPECT_TRUE(Sent().empty()) << label->text().toStdString();
    }
    Mark();
    clickOn(f->TrackBar3);
    if (item == 0) {
      EXPECT_TRUE(Sent().empty());
    }
    Mark();
    QTest::mouseClick(f->GroupBox6, Qt::LeftButton, {}, QPoint(4, f->GroupBox6->height() - 3));
    EXPECT_EQ(Sent(), Packet(0x87, static_cast<std::uint8_t>(item + 1)));
  }
  // "Low", "High" and the bar's value were tried.
  EXPECT_EQ(f->GroupBox6->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), 3);
}

namespace {
struct Rule {
  const char* control;
  int item;
  std::vector<std::pair<const char*, bool>> enabledAfter;  // own state, not the parent's
};
}  // namespace

TEST_F(SettingControls, ModesEnableWhatBelongsToThem) {
  const auto own = [this](const char* name) {
    auto* w = Form1()->findChild<QWidget*>(name);
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
  };
  // At start: the design's states, those the rules give for the default items.
  for (const auto& [name, enabled] : std::vector<std::pair<const char*, bool>>{
           {"GroupBox3", false}, {"TrackBar2", false}, {"AES_M", false}, {"TrackBar3", false},
           {"ATW", true}, {"GroupBox10", true}, {"TrackBar9", false}, {"TrackBar10", false}, {"SET", false},
           {"CK", true}, {"DN_L", true}, {"BURST", false}, {"Button4", false}}) {
    EXPECT_EQ(own(name), enabled) << name << " at start";
  }
  const Rule rules[] = {
      {"SYNC", 1, {{"GroupBox3", true}, {"TrackBar2", true}}},
      {"SYNC", 0, {{"GroupBox3", false}, {"TrackBar2", false}}},
      {"SHUT", 8, {{"AES_M", true}}},
      {"SHUT", 2, {{"AES_M", false}}},
      {"BLC", 1, {{"TrackBar3", true}}},
      {"BLC", 0, {{"TrackBar3", false}}},
      {"WB", 1, {{"GroupBox10", true}, {"TrackBar9", true}, {"TrackBar10", true}, {"ATW", false}, {"SET", false}}},
      {"WB", 2, {{"GroupBox10", true}, {"TrackBar9", false}, {"TrackBar10", false}, {"ATW", false}, {"SET", true}}},
      {"WB", 0, {{"GroupBox10", true}, {"TrackBar9", false}, {"ATW", true}, {"SET", false}}},
      {"DN", 1, {{"CK", false}, {"DN_L", false}, {"BURST", true}}},
      {"DN", 2, {{"CK", false}, {"DN_L", false}, {"BURST", false}}},
      {"DN", 0, {{"CK", true}, {"DN_L", true}, {"BURST", false}}},
  };
  for (const Rule& r : rules) {
    Form1()->findChild<RadioGroup*>(r.control)->Item(r.item)->click();
    for (const auto& [name, enabled] : r.enabledAfter) {
      EXPECT_EQ(own(name), enabled) << r.control << " item " << r.item << ": " << name;
    }
  }
}

TEST_F(SettingControls, BurstWritesTheColourKillersByte) {
  Form1()->DN->Item(1)->click();  // IR Pass
  Mark();
  Form1()->BURST->Item(0)->click();  // ON
  EXPECT_EQ(Sent(), Packet(0x95, 1));
  EXPECT_EQ(Form1()->StdData[22], 1);
}

// The vertical phase: typed, mirrored by its bar, sent by OK.
class VPhase : public ControlsFixture {
protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    Form1()->SYNC->Item(1)->click();  // Line Lock
    ShowPage(1);
    Mark();
  }
  // Types into the box and presses OK with the mouse, as a user does.
  void TypeAndOk(const QString& text) {
    Form1()->Edit1->setFocus();
    QApplication::processEvents();
    Form1()->Edit1->selectAll();
    QTest::keyClicks(Form1()->Edit1, text);
    Mark();
    QTest::mouseClick(Form1()->BitBtn7, Qt::LeftButton);
  }
};

TEST_F(VPhase, TypedNumbersClampAndOkSendsLowByteAndHighPart) {
  const struct {
    const char* typed;
    int position;
    const char* boxAfter;
    std::uint8_t value, extension;
  } cases[] = {
      {"255", 255, "255", 0xFF, 0}, {"256", 256, "256", 0x00, 1}, {"300", 280, "280", 0x18, 1},
      {"280", 280, "280", 0x18, 1}, {"-5", 0, "0", 0x00, 0},      {"7", 7, "7", 0x07, 0},
      {"007", 7, "007", 0x07, 0},  // the position does not move, so the box keeps its text
  };
  for (const auto& c : cases) {
    TypeAndOk(c.typed);
    EXPECT_EQ(Form1()->TrackBar2->Position(), c.position) << c.typed;
    EXPECT_EQ(Form1()->Edit1->text().toStdString(), c.boxAfter) << c.typed;
    EXPECT_EQ(Sent(), Packet(0x81, c.value, c.extension)) << c.typed;
    EXPECT_EQ(Form1()->StdData[2], c.value);
    EXPECT_EQ(Form1()->StdData[3], c.extension);
    EXPECT_EQ(GridValue(3), HexCellText(c.value));
    EXPECT_EQ(GridValue(4), HexCellText(c.extension));
  }
  EXPECT_TRUE(Boxes.Errors.empty());
}

TEST_F(VPhase, TextThatIsNotANumberIsReportedAndChangesNothing) {
  TypeAndOk("40");
  TypeAndOk("abc");
  EXPECT_EQ(Boxes.Errors, std::vector<std::string>{"'abc' is not a valid integer value."});
  EXPECT_EQ(Form1()->TrackBar2->Position(), 40);
  EXPECT_EQ(Form1()->Edit1->text(), "abc");
  // OK still sends the phase in force.
  EXPECT_EQ(Sent(), Packet(0x81, 40));
}

TEST_F(VPhase, MovingTheBarSendsNothingUntilOk) {
  const std::string gridBefore = GridValue(3);
  Form1()->TrackBar2->setFocus();
  QTest::keyClick(Form1()->TrackBar2, Qt::Key_End);
  EXPECT_EQ(Form1()->Edit1->text(), "280");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Form1()->StdData[2], 0);
  EXPECT_EQ(GridValue(3), gridBefore);
}

// Enter in the box applies the phase as OK does: the box's exit first, then OK.
TEST_F(VPhase, EnterInTheBoxDoesWhatOkDoes) {
  const struct {
    const char* typed;
    Qt::Key key;
    const char* boxAfter;
    std::uint8_t value, extension;
  } cases[] = {
      {"300", Qt::Key_Return, "280", 0x18, 1},
      {"40", Qt::Key_Enter, "40", 40, 0},
      {"abc", Qt::Key_Return, "abc", 40, 0},  // reported; OK sends the phase in force
  };
  for (const auto& c : cases) {
    Form1()->Edit1->setFocus();
    QApplication::processEvents();
    Form1()->Edit1->selectAll();
    QTest::keyClicks(Form1()->Edit1, c.typed);
    Mark();
    QTest::keyClick(Form1()->Edit1, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_EQ(Form1()->Edit1->text().toStdString(), c.boxAfter) << c.typed;
    EXPECT_EQ(Sent(), Packet(0x81, c.value, c.extension)) << c.typed;
    EXPECT_EQ(Form1()->StdData[2], c.value);
    EXPECT_TRUE(Form1()->Edit1->hasFocus());
  }
  EXPECT_EQ(Boxes.Errors, std::vector<std::string>{"'abc' is not a valid integer value."});
}

// A setting that did not reach the camera is not kept: the block keeps the camera's value and
// the page goes back to it, without a second try at sending it.
TEST_F(SettingControls, ASettingThatWasNotSentLeavesThePageAsTheCameraHasIt) {
  TForm1* f = Form1();
  const struct {
    const char* how;
    std::function<void()> fail;
    std::function<void()> heal;
  } ways[] = {
      {"port closed", [f] { f->Comm1->SetPortOpen(false); }, [f] { f->Comm1->SetPortOpen(true); }},
      {"write failed on the open port", [this] { Fake.FailWriteFrom = Fake.Writes + 1; },
       [this] { Fake.FailWriteFrom = 0; }},
      {"line lost",
       [this] {
         Fake.LineGone = true;
         Fake.FailWriteFrom = Fake.Writes + 1;
       },
       [this, f] {
         Fake.LineGone = false;
         Fake.FailWriteFrom = 0;
         ASSERT_TRUE(f->Comm1->Line().TryReconnect());
       }},
  };
  const auto block = [f] { return f->StdData.ToVector(); };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    // The camera holds INT with the phase at 20: what a read or the last sends put there.
    ShowPage(1);
    ClickItem(f->SYNC, 0);
    ASSERT_EQ(f->SYNC->ItemIndex(), 0);
    const auto held = block();
    const int writes = Fake.Writes;
    Boxes.Clear();

    w.fail();
    ClickItem(f->SYNC, 1);  // Line Lock
    EXPECT_EQ(f->SYNC->ItemIndex(), 0);
    EXPECT_FALSE(f->GroupBox3->isEnabled());
    EXPECT_FALSE(f->TrackBar2->isEnabled());
    EXPECT_EQ(block(), held);
    EXPECT_EQ(GridValue(2), HexCellText(held[1]));
    ShowPage(3);
    const int bright = f->TrackBar1->Position();
    f->TrackBar1->setFocus();
    QTest::keyClick(f->TrackBar1, Qt::Key_Right);
    QTest::keyClick(f->TrackBar1, Qt::Key_Right);
    EXPECT_EQ(f->TrackBar1->Position(), bright);
    EXPECT_EQ(block(), held);
    // Each failed command was tried once and reported once; going back sent nothing.
    EXPECT_LE(Fake.Writes - writes, 3);
    EXPECT_EQ(Boxes.Shown.size(), 3U) << testing::PrintToString(Boxes.Shown);
    w.heal();
    if (HasFatalFailure()) return;
    EXPECT_EQ(f->ChangeCount, 2) << "the next step on a bar sends";

    // Once the line is there again the same click goes out and is kept.
    ShowPage(1);
    Mark();
    ClickItem(f->SYNC, 1);
    EXPECT_EQ(Sent(), Packet(0x80, 2));
    EXPECT_EQ(f->StdData[1], 2);
    EXPECT_TRUE(f->GroupBox3->isEnabled());
    // The phase typed and confirmed with Enter, not sent: box and bar show the camera's phase.
    const int phase = f->TrackBar2->Position();
    const int writesBefore = Fake.Writes;
    w.fail();
    f->Edit1->setFocus();
    f->Edit1->selectAll();
    QTest::keyClicks(f->Edit1, "300");
    QTest::keyClick(f->Edit1, Qt::Key_Return);
    EXPECT_EQ(f->Edit1->text().toInt(), phase);
    EXPECT_EQ(f->TrackBar2->Position(), phase);
    EXPECT_LE(Fake.Writes - writesBefore, 1);
    w.heal();
    if (HasFatalFailure()) return;
  }
}

// Each level bar shows its value beside it, as the status bar numbers it, and follows it.
TEST_F(SettingControls, EveryLevelBarShowsItsValueBesideIt) {
  TForm1* f = Form1();
  for (TrackBar* bar : {f->TrackBar1, f->TrackBar4, f->TrackBar3, f->TrackBar5, f->TrackBar6, f->TrackBar7,
                        f->TrackBar8, f->TrackBar9, f->TrackBar10}) {
    SCOPED_TRACE(bar->objectName().toStdString());
    auto* value = bar->parentWidget()->findChild<QLabel*>(bar->objectName() + "Value");
    ASSERT_NE(value, nullptr);
    for (int page = 0; page < f->PageControl1->count(); ++page) {
      if (f->PageControl1->widget(page)->isAncestorOf(bar)) ShowPage(page);
    }
    bar->setEnabled(true);
    bar->setFocus();
    EXPECT_EQ(value->text().toInt(), bar->Position());
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(value->text(), QString::number(bar->maximum()));
    QTest::keyClick(bar, Qt::Key_Home);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(value->text(), "1");
    // A screen reader gets the number with the name (a label's text does not reach it).
    EXPECT_EQ(QAccessible::queryAccessibleInterface(value)->text(QAccessible::Name).toStdString(),
              bar->accessibleName().toStdString() + " value: 1");
    // Beside the bar, on its row, whole and clear of it.
    EXPECT_TRUE(value->isVisible());
    EXPECT_GT(value->geometry().left(), bar->geometry().right());
    EXPECT_TRUE(bar->parentWidget()->rect().contains(value->geometry()));
    EXPECT_LT(std::abs(value->geometry().center().y() - bar->geometry().center().y()), 4);
  }
}
