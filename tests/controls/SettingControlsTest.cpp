// The setting controls on their pages: what each choice sends, keeps and enables.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ControlsFixture.h"
#include "ui/ClickGroupBox.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

// Drives the controls of Form1 and checks the effects of each action: the packet sent, the logged
// line, the byte in StdData and the value in the grid. Mark() is called just before the action
// under test, so that Sent() and Logged() hold only what came after it. A table-driven test covers
// the radio groups; others cover enabling between groups, registers sent by single clicks, and the
// vertical phase, which goes out only on OK. The tables hold the expected values, and the loops
// carry state from row to row, so row order counts.
struct Choice {
  const char* control;
  QStringList items;
  int selectedAtStart;
  // The register byte of the packet. CK and BURST share 0x95, and so the same index.
  std::uint8_t code;
  // Zero-based place in StdData; the grid row is one higher, so GAMMA's index 13 is read from row
  // 14.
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
  // The point is 7 pixels from the left edge at half height, so the press lands on the mark
  // whatever the length of the item's text.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(7, button->height() / 2));
}

}  // namespace

using SettingControls = ControlsFixture;

// The ID is entered first, so each expected packet is addressed to 300. Each row checks the
// starting item before it touches the group, so a row must not come after one that changes its
// selection.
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
    // BURST needs IR Pass, while CK and DN_L need Fuzzy. These clicks may send packets of their
    // own, which the Mark() in the loop below drops.
    if (std::string(c.control) == "BURST") Form1()->DN->Item(1)->click();
    if (std::string(c.control) == "CK" || std::string(c.control) == "DN_L") Form1()->DN->Item(0)->click();
    if (std::string(c.control) == "ATW") Form1()->WB->Item(0)->click();
    ASSERT_TRUE(group->isEnabled()) << c.control;

    // Every item once, ending on the one selected before.
    const int start = group->ItemIndex();
    // Starting one past the selected item makes every click a real change. AGC starts at 6 of 9,
    // so the order is 7, 8, 0 and on to 6, which leaves the group as it was for later rows.
    for (int k = 1; k <= group->Count(); ++k) {
      const int item = (start + k) % group->Count();
      Mark();
      ClickItem(group, item);
      // Items count from 0 but the camera's values from 1: AGC's OFF goes out as 1 and SENS UP,
      // item 8, as 9.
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
  // A value other than 0 is planted so that the 0 found afterwards must come from the click.
  Form1()->StdData[21] = 7;
  Mark();
  Form1()->SET->click();
  EXPECT_EQ(Sent(), Packet(0x94, 0));
  EXPECT_EQ(Form1()->StdData[21], 0);
  // Unlike a radio item picked again, SET sends its packet on every press.
  Mark();
  Form1()->SET->click();
  EXPECT_EQ(Sent(), Packet(0x94, 0));

  ShowPage(4);
  Form1()->BLC->Item(3)->click();
  // Marked after the item is chosen, so the packet below can only come from the click on the
  // group: item 3 again, as value 4.
  Mark();
  // A click on the group itself, outside its track bar.
  QTest::mouseClick(Form1()->GroupBox6, Qt::LeftButton, {}, QPoint(4, Form1()->GroupBox6->height() - 3));
  EXPECT_EQ(Sent(), Packet(0x87, 4));
  EXPECT_TRUE(Form1()->TrackBar3->isEnabled());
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
    // isEnabled() would also be false for a child of a disabled parent. Qt sets WA_ForceDisabled
    // only on a widget that was disabled itself, so this tells the two apart. A name that finds no
    // widget counts as not enabled.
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
  // The rows run in order on one form, each from the state the last one left. Groups go away from
  // their default item and later leave the tested mode, so both enabling and disabling are seen.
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
  // BURST is disabled until IR Pass is chosen, and click() on a disabled button does nothing.
  Form1()->DN->Item(1)->click();  // IR Pass
  Mark();
  Form1()->BURST->Item(0)->click();  // ON
  EXPECT_EQ(Sent(), Packet(0x95, 1));
  EXPECT_EQ(Form1()->StdData[22], 1);
}

// The vertical phase: typed, mirrored by its bar, sent by OK.
class VPhase : public ControlsFixture {
protected:
  // The base class comes first because the form is used right after it. Line Lock enables the
  // phase bar, and the closing Mark() drops its packet, so a test can expect that nothing was
  // sent.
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
    // Selecting all makes the typed text replace the old number instead of adding to it.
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
    // The position split in two bytes: 280 is 0x118, so value 0x18 and extension 1; 255 still fits
    // with extension 0.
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

// The 40 entered first gives a phase to fall back on: after "abc" the bar stays at 40 and OK sends
// 40 again, while the box keeps the bad text.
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
  // End takes the bar to its maximum, 280, whose low byte is 24, so the 0 still in StdData[2]
  // shows that the move alone stored nothing.
  QTest::keyClick(Form1()->TrackBar2, Qt::Key_End);
  EXPECT_EQ(Form1()->Edit1->text(), "280");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Form1()->StdData[2], 0);
  EXPECT_EQ(GridValue(3), gridBefore);
}
