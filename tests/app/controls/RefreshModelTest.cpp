// The refresh of the controls from the standard block, compared on many generated blocks with a
// small model of it written from the description of the refresh and of the handlers it sets
// off (not from the program): the items and positions shown, the enabled states, the block
// afterwards, the thinning counter, the last packet filled, the V-Phase box, and silence.
#include <QLineEdit>

#include <array>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

struct ChoiceRow {
  const char* control;
  int index;  // its byte in the block
  int items;
};
struct BarRow {
  const char* control;
  int index;
  int maximum;
};

const ChoiceRow kChoices[] = {{"SYNC", 1, 2},  {"SHUT", 4, 9},  {"AES_M", 5, 6}, {"BLC", 8, 7},
                              {"AGC", 10, 9},  {"GAMMA", 13, 3}, {"WB", 17, 3},   {"ATW", 18, 2},
                              {"DN", 23, 3},   {"CK", 22, 2},    {"DN_L", 24, 2}, {"BURST", 22, 2}};
const BarRow kBars[] = {{"TrackBar1", 7, 18}, {"TrackBar4", 6, 18}, {"TrackBar3", 9, 8},
                        {"TrackBar5", 11, 8}, {"TrackBar6", 12, 8}, {"TrackBar7", 14, 8},
                        {"TrackBar8", 15, 8}, {"TrackBar9", 19, 16}, {"TrackBar10", 20, 16}};
const char* const kSwitched[] = {"GroupBox3", "TrackBar2", "AES_M", "TrackBar3", "ATW",  "GroupBox10",
                                 "TrackBar9", "TrackBar10", "SET",  "CK",        "DN_L", "BURST"};

struct State {
  std::map<std::string, int> Items;
  std::map<std::string, int> Positions;  // the thinned bars and the V-Phase bar
  std::map<std::string, bool> Enabled;   // each control's own state
  std::array<std::uint8_t, 29> Block{};
  int ChangeCount = 0;
  std::array<std::uint8_t, 4> Packet{};  // CmdPacket bytes 3 to 6
  std::string PhaseText;

  bool operator==(const State&) const = default;
};

std::string Describe(const State& s) {
  std::ostringstream out;
  for (const auto& [name, item] : s.Items) out << name << "=" << item << " ";
  for (const auto& [name, position] : s.Positions) out << name << "=" << position << " ";
  out << "\nenabled:";
  for (const auto& [name, on] : s.Enabled) out << " " << name << "=" << on;
  out << "\nblock:";
  for (std::uint8_t b : s.Block) out << " " << int(b);
  out << "\ncount " << s.ChangeCount << ", packet";
  for (std::uint8_t b : s.Packet) out << " " << int(b);
  out << ", box \"" << s.PhaseText << "\"";
  return out.str();
}

// The model of one refresh.
class Model {
public:
  explicit Model(State start) : S(std::move(start)) {}

  State Refresh() {
    Choice("SYNC");
    Phase();
    Choice("SHUT");
    Choice("AES_M");
    Bar("TrackBar1");
    Bar("TrackBar4");
    Choice("BLC");
    Bar("TrackBar3");
    Choice("AGC");
    Choice("GAMMA");
    Bar("TrackBar5");
    Bar("TrackBar6");
    Bar("TrackBar7");
    Bar("TrackBar8");
    Choice("WB");
    Choice("ATW");
    Bar("TrackBar9");
    Bar("TrackBar10");
    // The white balance rule of the refresh: the "MWB" group as a whole.
    On({"ATW", "GroupBox10", "SET"}, false);
    if (S.Items["WB"] == 0) On({"ATW"}, true);
    if (S.Items["WB"] == 1) On({"GroupBox10"}, true);
    if (S.Items["WB"] == 2) On({"SET"}, true);
    Choice("DN");
    Choice("CK");
    Choice("DN_L");
    Choice("BURST");
    DayNightRule();
    return S;
  }

private:
  void On(std::initializer_list<const char*> names, bool on) {
    for (const char* n : names) S.Enabled[n] = on;
  }

  void DayNightRule() {
    On({"CK", "DN_L", "BURST"}, false);
    if (S.Items["DN"] == 0) On({"CK", "DN_L"}, true);
    if (S.Items["DN"] == 1) On({"BURST"}, true);
  }

  // A choice shows byte - 1; 0 clears it without its handler, beyond the last item is the last.
  void Choice(const std::string& name) {
    const ChoiceRow* row = nullptr;
    for (const ChoiceRow& c : kChoices) {
      if (name == c.control) row = &c;
    }
    int item = S.Block[static_cast<std::size_t>(row->index)] - 1;
    if (item >= row->items) item = row->items - 1;
    if (item < 0) item = -1;
    if (item == S.Items[name]) return;
    S.Items[name] = item;
    if (item < 0) return;
    // The handler: its enabling rule, its packet, the byte it stores.
    if (name == "SYNC") On({"GroupBox3", "TrackBar2"}, item == 1);
    if (name == "SHUT") On({"AES_M"}, item == 8);
    if (name == "BLC") On({"TrackBar3"}, item != 0);
    if (name == "WB") {
      On({"GroupBox10"}, true);
      On({"ATW", "TrackBar9", "TrackBar10", "SET"}, false);
      if (item == 0) On({"ATW"}, true);
      if (item == 1) On({"TrackBar9", "TrackBar10"}, true);
      if (item == 2) On({"SET"}, true);
    }
    if (name == "DN") DayNightRule();
    const auto value = static_cast<std::uint8_t>(item + 1);
    S.Packet = {static_cast<std::uint8_t>(0x7F + row->index), value, 0, 0};
    S.Block[static_cast<std::size_t>(row->index)] = value;
  }

  // A bar shows byte - 1 within its range; only every second change event stores and fills
  // the packet, counted over all bars.
  void Bar(const std::string& name) {
    const BarRow* row = nullptr;
    for (const BarRow& b : kBars) {
      if (name == b.control) row = &b;
    }
    const int position = std::clamp(S.Block[static_cast<std::size_t>(row->index)] - 1, 0, row->maximum);
    if (position == S.Positions[name]) return;
    S.Positions[name] = position;
    if (S.ChangeCount == 2) {
      const auto value = static_cast<std::uint8_t>(position + 1);
      S.Packet = {static_cast<std::uint8_t>(0x7F + row->index), value, 0, 0};
      S.Block[static_cast<std::size_t>(row->index)] = value;
      S.ChangeCount = 0;
    }
    S.ChangeCount += 1;
  }

  // Bytes 2 and 3: the high part counts only when it is 1; the box follows the bar.
  void Phase() {
    const int phase = std::clamp(S.Block[2] + (S.Block[3] == 1 ? 256 : 0), 0, 280);
    if (phase == S.Positions["TrackBar2"]) return;
    S.Positions["TrackBar2"] = phase;
    S.PhaseText = std::to_string(phase);
  }

  State S;
};

// Bytes that are 0, in range, just beyond it and far beyond it.
std::uint8_t SomeByte(std::mt19937& random) {
  switch (random() % 6) {
    case 0: return 0;
    case 1: return 1;
    case 2: return static_cast<std::uint8_t>(1 + random() % 10);
    case 3: return static_cast<std::uint8_t>(1 + random() % 20);
    case 4: return static_cast<std::uint8_t>(random() % 256);
    default: return 255;
  }
}

}  // namespace

class RefreshModel : public ControlsFixture {
protected:
  State Seen() {
    TForm1* f = Form1();
    State s;
    for (const ChoiceRow& c : kChoices) s.Items[c.control] = f->findChild<RadioGroup*>(c.control)->ItemIndex();
    for (const BarRow& b : kBars) s.Positions[b.control] = f->findChild<TrackBar*>(b.control)->Position();
    s.Positions["TrackBar2"] = f->TrackBar2->Position();
    for (const char* name : kSwitched) {
      s.Enabled[name] = !f->findChild<QWidget*>(name)->testAttribute(Qt::WA_ForceDisabled);
    }
    for (std::size_t i = 0; i < s.Block.size(); ++i) s.Block[i] = f->StdData[i];
    s.ChangeCount = f->ChangeCount;
    for (std::size_t i = 0; i < s.Packet.size(); ++i) s.Packet[i] = f->CmdPacket[i + 3];
    s.PhaseText = f->Edit1->text().toStdString();
    return s;
  }
};

TEST_F(RefreshModel, AgreesOnGeneratedBlocks) {
  std::mt19937 random(14);
  State expected = Seen();  // the window as it starts
  std::array<std::uint8_t, 29> block{};
  for (int n = 0; n < 400; ++n) {
    // Now and then the same block again, or only a byte or two changed.
    if (n % 7 == 3) {
      block = expected.Block;
    } else if (n % 7 == 5) {
      block = expected.Block;
      block[1 + random() % 24] = SomeByte(random);
    } else {
      for (std::uint8_t& b : block) b = SomeByte(random);
      if (n % 2 == 0) block[3] = static_cast<std::uint8_t>(random() % 3);  // 0, 1 or 2
    }
    std::vector<std::uint8_t> bytes(block.begin(), block.end());
    Form1()->StdData = ByteArray(bytes);
    expected.Block = block;
    expected = Model(expected).Refresh();
    Form1()->DataToControls();
    const State seen = Seen();
    ASSERT_EQ(seen, expected) << "block " << n << "\nseen:\n" << Describe(seen) << "\nexpected:\n"
                              << Describe(expected);
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Logged(), "");
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_TRUE(Boxes.Errors.empty());
}
