// The site file: what a good one gives, and what each mistake in one is told as (file, line,
// key, reason), so that no typo passes silently.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include "cameras/SiteFile.h"
#include "cameras/SiteRun.h"
#include "cameras/Templates.h"
#include "comm/SerialPort.h"

namespace {

using cameras::ParseSite;
using cameras::Site;

TEST(SiteFile, GivesEveryBusAndCameraWithDefaultsAndGoldenFilesBesideTheSiteFile) {
  const std::string text = R"(name = "Depot North"
[[bus]]
name = "gate"
port = "rfc2217://gate.example:2217"
  [[bus.camera]]
  id = 5
  label = "Gate 3 east"
  golden = "golden/gate3.dat"
  [[bus.camera]]
  id = 0
[[bus]]
name = "yard"
port = "/dev/ttyUSB0"
speed = 4800
wait = 2000
rs485 = "auto"
rts_active = "low"
rts_after = 5
)";
  std::string error;
  // The path handed in does two jobs: its folder is the base for relative golden paths, and its
  // text is the prefix of an error message. The content comes from the string alone.
  const std::optional<Site> site = ParseSite(text, "/srv/sites/north.toml", error);
  // The check has to be an ASSERT: a refused text gives an empty optional, and reading through it
  // on the lines below would be undefined.
  ASSERT_TRUE(site) << error;
  EXPECT_EQ(site->Name, "Depot North");
  ASSERT_EQ(site->Buses.size(), 2u);
  const cameras::SiteBus& gate = site->Buses[0];
  EXPECT_EQ(gate.Name, "gate");
  EXPECT_EQ(gate.Port, "rfc2217://gate.example:2217");
  // The gate gives no speed, so 9600 is the default; the yard's 4800 further down shows that a
  // given speed replaces it.
  EXPECT_EQ(gate.Speed, 9600);
  EXPECT_EQ(gate.Line, 2);
  ASSERT_EQ(gate.Cameras.size(), 2u);
  // The golden path is joined to the site file's folder: /srv/sites and golden/gate3.dat give
  // /srv/sites/golden/gate3.dat. The last number is the camera's header line.
  EXPECT_EQ(gate.Cameras[0], (cameras::SiteCamera{5, "Gate 3 east", "/srv/sites/golden/gate3.dat", 5}));
  EXPECT_EQ(gate.Cameras[1], (cameras::SiteCamera{0, "", "", 9}));
  EXPECT_EQ(site->Buses[1].Speed, 4800);
  EXPECT_EQ(gate.WaitMs, 0u);  // the run's own wait
  EXPECT_EQ(site->Buses[1].WaitMs, 2000u);
  EXPECT_TRUE(site->Buses[1].Cameras.empty());
  // Who turns the line round: what a bus gives, over the run's own.
  EXPECT_FALSE(gate.Direction.Given());
  // Over fills what the bus leaves open from its argument. The yard gives "auto", "low" and an
  // after of 5, which win over Tool, false and 0; it gives no rts_before, so the run's 3 stays.
  const serial::Direction yard = site->Buses[1].Direction.Over({serial::DirectionBy::Tool, false, 3, 0});
  EXPECT_EQ(yard, (serial::Direction{serial::DirectionBy::Auto, true, 3, 5}));
}

// The camera IDs at both ends are cameras; one past either end is refused with its line.
TEST(SiteFile, CameraIdsRunFromZeroTo999) {
  // Both ends are tried from both sides, so an off-by-one in the range check shows. Zero must be
  // taken as a real ID and not as a sign that none was given.
  const struct {
    const char* id;
    const char* error;  // empty: taken
  } rows[] = {
      {"0", ""},
      {"999", ""},
      {"1000", "site.toml:5: bus[1].camera[1].id: 1000 is no camera ID (0 to 999)"},
      {"-1", "site.toml:5: bus[1].camera[1].id: -1 is no camera ID (0 to 999)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const std::string text = std::string("[[bus]]\nname = \"gate\"\nport = \"/dev/ttyUSB0\"\n[[bus.camera]]\n") +
                             "id = " + row.id + "\nlabel = \"Dock\"\n";
    std::string error;
    const std::optional<Site> site = ParseSite(text, "site.toml", error);
    // This runs for taken rows too: a text that parses must leave the error empty.
    EXPECT_EQ(error, row.error);
    if (*row.error == 0) {
      ASSERT_TRUE(site);
      // The at() call throws on a missing bus, which fails the test, where an index past the end
      // would be undefined. The next line may use a plain index because this one has passed.
      ASSERT_EQ(site->Buses.at(0).Cameras.size(), 1u);
      EXPECT_EQ(site->Buses[0].Cameras[0].Id, std::stoi(row.id));
    } else {
      EXPECT_FALSE(site);
    }
  }
}

// The pointers must outlive the table, as the tests run long after it is built. They point to
// literals or into the namespace-scope strings below, which live until the program ends; c_str()
// of a temporary string would dangle.
struct BadSite {
  // This also becomes the test's name, so two rows must still differ once everything but letters
  // and digits has turned into an underscore.
  const char* What;
  const char* Text;
  const char* Error;  // the whole message
};

constexpr const char* kBus = "[[bus]]\nname = \"gate\"\nport = \"/dev/ttyUSB0\"\n";

// The fixture holds nothing; it only ties the tests to BadSite, so that GetParam() gives one row
// of the table.
class SiteFileErrors : public ::testing::TestWithParam<BadSite> {};

// A row passes only if there is no site and the message is equal from first to last character.
// Changing a word of a message or adding a known key to a list therefore means changing the rows
// here as well.
TEST_P(SiteFileErrors, NameTheLineAndTheKey) {
  std::string error;
  EXPECT_FALSE(ParseSite(GetParam().Text, "site.toml", error)) << GetParam().What;
  EXPECT_EQ(error, GetParam().Error) << GetParam().What;
}

const std::string kTwoBuses = std::string(kBus) + "[[bus]]\nname = \"yard\"\nport = \"/dev/ttyUSB0\"\n";
// Both spellings come down to the same port name, so the message has the short form with just the
// line. Two different names for one device get a longer one, which also says what both stand for.
const std::string kTwoSpellings = "[[bus]]\nname = \"gate\"\nport = \"COM1\"\n[[bus]]\nname = \"yard\"\nport = \"com01\"\n";
const std::string kTwoNames = std::string(kBus) + "[[bus]]\nname = \"gate\"\nport = \"/dev/ttyUSB1\"\n";
const std::string kTwiceOnBus = std::string(kBus) + "[[bus.camera]]\nid = 5\n[[bus.camera]]\nid = 7\n[[bus.camera]]\nid = 5\n";
// This one is no error and has no row in the table: it is the counterpart of the string above,
// with the repeated ID on another bus, and the last test of the file expects it to parse.
const std::string kSameIdTwoBuses =
    std::string(kBus) + "[[bus.camera]]\nid = 5\n[[bus]]\nname = \"yard\"\nport = \"/dev/ttyUSB1\"\n[[bus.camera]]\nid = 5\n";
const std::string kTypoInBus = std::string(kBus) + "sped = 9600\n";
const std::string kTypoInCamera = std::string(kBus) + "[[bus.camera]]\nid = 5\nlable = \"Gate\"\n";
const std::string kSpeed = std::string(kBus) + "speed = 19200\n";
// The number is a valid speed but in quotes: text is refused for its type, not converted.
const std::string kSpeedText = std::string(kBus) + "speed = \"9600\"\n";
// With the next string this sits one outside each end of the allowed 100 to 5000 ms.
const std::string kWaitShort = std::string(kBus) + "wait = 99\n";
const std::string kWaitLong = std::string(kBus) + "wait = 5001\n";
const std::string kWho = std::string(kBus) + "rs485 = \"kernel\"\n";
const std::string kLevel = std::string(kBus) + "rts_active = \"1\"\n";
const std::string kAfter = std::string(kBus) + "rts_after = 1001\n";
// A negative number has to reach the range check with its sign: turned into an unsigned value
// first, it would be told as a huge delay and not as -1 ms.
const std::string kBefore = std::string(kBus) + "rts_before = -1\n";
const std::string kId = std::string(kBus) + "[[bus.camera]]\nid = 1000\n";
const std::string kNoId = std::string(kBus) + "[[bus.camera]]\nlabel = \"Gate\"\n";
// The key is a known one, so the unknown-key check lets it through; it is the kind of value that
// is wrong, a number where an array of tables belongs.
const std::string kCameraTable = std::string(kBus) + "camera = 5\n";
// A camera with a golden file, line 4 to 6, and its settings on line 7.
const std::string kTemplated = std::string(kBus) + "[[bus.camera]]\nid = 5\ngolden = \"g.dat\"\n";
// The strings from here on that start with kTemplated need it defined above them: strings in one
// source file are initialised in the order they stand, and one moved above it would be built from
// a string that does not exist yet.
const std::string kSettingName = kTemplated + "settings = { shuter = \"AES\" }\n";
// One past the end of the bar, which takes 0 to 18.
const std::string kSettingValue = kTemplated + "settings = { bright_day = 19 }\n";
const std::string kSettingItem = kTemplated + "settings = { shutter = \"AEZ\" }\n";
// The value lies within the bar's range, so only its fraction is at fault: it is refused, not
// rounded to 12 or 13.
const std::string kSettingFloat = kTemplated + "settings = { bright_day = 12.5 }\n";
const std::string kSettingButton = kTemplated + "settings = { wb_push = 0 }\n";
const std::string kSettingsNoTable = kTemplated + "settings = \"shutter=AES\"\n";
// Each setting is valid by itself; the clash shows only once both names are led back to their
// register. The message stands at color_killer and names burst as the other one.
const std::string kOneRegisterTwice = kTemplated + "settings = { color_killer = \"Auto\", burst = \"ON\" }\n";
const std::string kSettingsWithoutGolden = std::string(kBus) + "[[bus.camera]]\nid = 5\nsettings = { shutter = \"AES\" }\n";
// Many settings read best as a table of their own, one a line.
const std::string kSettingOnItsLine = kTemplated + "[bus.camera.settings]\nshutter = \"AES\"\nagc = \"31 dB\"\n";
const std::string kEmptyBusGolden = "[[bus]]\nname = \"gate\"\nport = \"/dev/ttyUSB0\"\ngolden = \"\"\n";

INSTANTIATE_TEST_SUITE_P(
    Table, SiteFileErrors,
    ::testing::Values(
        BadSite{"no bus", "name = \"Depot\"\n", "site.toml:1: bus: no [[bus]] in the site file"},
        BadSite{"unknown key at the top", "nmae = \"Depot\"\n", "site.toml:1: nmae: unknown key (known: name, golden, bus)"},
        BadSite{"unknown key in a bus", kTypoInBus.c_str(),
                "site.toml:4: bus[1].sped: unknown key (known: name, port, speed, wait, rs485, rts_active, rts_before, "
                "rts_after, golden, camera)"},
        BadSite{"direction by nobody known", kWho.c_str(),
                "site.toml:4: bus[1].rs485: \"kernel\": who turns the line round is \"tool\", \"driver\", \"adapter\" or "
                "\"auto\""},
        BadSite{"RTS active neither way", kLevel.c_str(), "site.toml:4: bus[1].rts_active: \"1\": RTS is active \"high\" or \"low\""},
        BadSite{"hold after too long", kAfter.c_str(), "site.toml:4: bus[1].rts_after: 1001 ms: a delay around sending is 0 to 1000 ms"},
        BadSite{"delay before below zero", kBefore.c_str(), "site.toml:4: bus[1].rts_before: -1 ms: a delay around sending is 0 to 1000 ms"},
        BadSite{"wait too short", kWaitShort.c_str(), "site.toml:4: bus[1].wait: 99 ms: the wait for an answer is 100 to 5000 ms"},
        BadSite{"wait too long", kWaitLong.c_str(), "site.toml:4: bus[1].wait: 5001 ms: the wait for an answer is 100 to 5000 ms"},
        BadSite{"unknown key in a camera", kTypoInCamera.c_str(),
                "site.toml:6: bus[1].camera[1].lable: unknown key (known: id, label, golden, settings)"},
        BadSite{"bus without a port", "[[bus]]\nname = \"gate\"\n", "site.toml:1: bus[1].port: missing"},
        BadSite{"bus without a name", "[[bus]]\nport = \"/dev/ttyUSB0\"\n", "site.toml:1: bus[1].name: missing"},
        BadSite{"a name that is no folder", "[[bus]]\nname = \"a/b\"\nport = \"/dev/ttyUSB0\"\n",
                "site.toml:2: bus[1].name: \"a/b\" cannot be a folder name (no /, \\ or :, not empty, not . or ..)"},
        BadSite{"speed no camera runs at", kSpeed.c_str(),
                "site.toml:4: bus[1].speed: 19200 bps: the cameras run at 4800 or 9600"},
        BadSite{"speed as text", kSpeedText.c_str(), "site.toml:4: bus[1].speed: must be a whole number"},
        BadSite{"ID out of range", kId.c_str(), "site.toml:5: bus[1].camera[1].id: 1000 is no camera ID (0 to 999)"},
        BadSite{"camera without an ID", kNoId.c_str(), "site.toml:4: bus[1].camera[1].id: missing"},
        BadSite{"camera that is no table", kCameraTable.c_str(),
                "site.toml:4: bus[1].camera: must be [[bus.camera]] tables"},
        BadSite{"two buses on one port", kTwoBuses.c_str(),
                "site.toml:6: bus[2].port: \"/dev/ttyUSB0\" is the port of bus \"gate\" too (line 1)"},
        BadSite{"two buses on one port spelled two ways", kTwoSpellings.c_str(),
                "site.toml:6: bus[2].port: \"com01\" is the port of bus \"gate\" too (line 1)"},
        BadSite{"two buses of one name", kTwoNames.c_str(),
                "site.toml:5: bus[2].name: \"gate\" names the bus of line 1 too"},
        BadSite{"one ID twice on a bus", kTwiceOnBus.c_str(),
                "site.toml:9: bus[1].camera[3].id: ID 5 is on bus \"gate\" already (line 4)"},
        BadSite{"a key twice in a table", "[[bus]]\nname = \"gate\"\nname = \"yard\"\n",
                "site.toml:3: Error while parsing key-value pair: cannot redefine existing string 'name'"},
        BadSite{"not TOML at all", "[[bus]\n", "site.toml:1: Error while parsing table header: expected ']', saw '\\n'"},
        // Letters beyond ASCII outside quotes never reach toml++ (its 3.3.0 reaches undefined
        // behaviour on them); the column counts characters.
        BadSite{"a bare key with a letter beyond ASCII", "nam\u00e9 = \"a\"\n",
                "site.toml:1:4: U+00E9 outside quotes: a key or value with letters beyond ASCII must be in quotes"},
        BadSite{"an unquoted value beyond ASCII", "[[bus]]\nname = \ufcff\n",
                "site.toml:2:8: U+FCFF outside quotes: a key or value with letters beyond ASCII must be in quotes"},
        BadSite{"after a string, a comment and a quoted key", "name = \"D\u00e9p\u00f4t\" # \u00e9\n\"k\u00e9y\" = 1 \u00e9\n",
                "site.toml:2:11: U+00E9 outside quotes: a key or value with letters beyond ASCII must be in quotes"},
        BadSite{"after multi-line strings with quotes and escapes in them",
                "name = \"\"\"a\\\"\"\" \u00e9\n\u00e9\"\"\"\nlabel = '''x''''' \u00e9\n",
                "site.toml:3:19: U+00E9 outside quotes: a key or value with letters beyond ASCII must be in quotes"},
        BadSite{"a byte that is no UTF-8", "[[bus]]\nname = \"gate\"\nport = \"/dev/ttyUSB0\"\n\xe9\n",
                "site.toml:4:1: byte 0xE9 outside quotes: a key or value with letters beyond ASCII must be in quotes"},
        BadSite{"a sequence cut short", "a = 1 \xe2\x82",
                "site.toml:1:7: byte 0xE2 outside quotes: a key or value with letters beyond ASCII must be in quotes"},
        // Found by the fuzzer: a quote in a bare word opens no string, and a bare word toml++
        // reads on through is stopped before toml++ meets the letter in it.
        BadSite{"a quote in an unquoted value", "A=5\"\xcd\xb9",
                "site.toml:1:5: U+0379 outside quotes: a key or value with letters beyond ASCII must be in quotes"},
        BadSite{"a bare word with a string-like tail", "rt = 098P0A=\"\"\"\"\xcd\xb9'e = \"g\"\n",
                "site.toml:1: letters beyond ASCII outside quotes, or a line TOML does not take: a key or value with "
                "letters beyond ASCII must be in quotes"},
        BadSite{"a setting that is none", kSettingName.c_str(),
                "site.toml:7: bus[1].camera[1].settings.shuter: unknown setting (orvane-cli settings lists them)"},
        BadSite{"a bar beyond its end", kSettingValue.c_str(),
                "site.toml:7: bus[1].camera[1].settings.bright_day: \"19\" is not allowed: bright_day takes 0-18"},
        BadSite{"an item that is none", kSettingItem.c_str(),
                "site.toml:7: bus[1].camera[1].settings.shutter: \"AEZ\" is not allowed: shutter takes \"1/60 (1/50)\", "
                "\"1/100 (1/120)\", \"1/250\", \"1/500\", \"1/1k\", \"1/2k\", \"1/4k\", \"1/10k\", \"AES\" or 1-9"},
        BadSite{"a value with a fraction", kSettingFloat.c_str(),
                "site.toml:7: bus[1].camera[1].settings.bright_day: must be a value as set takes it: text in quotes or "
                "a whole number"},
        BadSite{"a button", kSettingButton.c_str(),
                "site.toml:7: bus[1].camera[1].settings.wb_push: wb_push is a button: it holds no value to keep"},
        BadSite{"settings that are no table", kSettingsNoTable.c_str(),
                "site.toml:7: bus[1].camera[1].settings: must be a table: settings = { shutter = \"AES\" }"},
        BadSite{"one register under two names", kOneRegisterTwice.c_str(),
                "site.toml:7: bus[1].camera[1].settings.color_killer: burst sets the same register: give one of them"},
        BadSite{"settings without a golden file", kSettingsWithoutGolden.c_str(),
                "site.toml:6: bus[1].camera[1].settings: settings go on top of a golden file: give golden here, for "
                "the bus or for the site"},
        BadSite{"a bad setting on its own line", kSettingOnItsLine.c_str(),
                "site.toml:9: bus[1].camera[1].settings.agc: \"31 dB\" is not allowed: agc takes \"OFF\", \"18 dB\", "
                "\"22 dB\", \"26 dB\", \"30 dB\", \"32 dB\", \"34 dB\", \"36 dB\", \"SENS UP\" or 1-9"},
        BadSite{"an empty golden for a bus", kEmptyBusGolden.c_str(), "site.toml:4: bus[1].golden: empty"},
        BadSite{"a control character", "name = \"a\x01" "b\"\n", "site.toml:1: control character 0x01: not allowed in a site file"}),
    [](const auto& row) {
      // GoogleTest takes only letters, digits and underscores in a parameter's name, so "a byte
      // that is no UTF-8" becomes a_byte_that_is_no_UTF_8.
      std::string name;
      // The cast is needed because isalnum is undefined for negative values, which a plain char
      // can hold.
      for (const char c : std::string(row.param.What)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A golden file for the site or a bus stands for every camera there without one of its own;
// a camera's settings are kept by name and wire value, in the settings table's order.
TEST(SiteFile, GoldenFilesForTheSiteAndABusAndACamerasOwnSettings) {
  // The nearest golden file wins: camera 7 has its own, camera 5 takes its bus's over the site's,
  // and the yard, which names none, falls back to the site's. All three are relative to /srv, the
  // site file's folder.
  const std::string text = R"(golden = "site.dat"
[[bus]]
name = "gate"
port = "/dev/ttyUSB0"
golden = "gate.dat"
  [[bus.camera]]
  id = 5
  settings = { bright_day = 12, shutter = "aes", v_phase = 280, gamma = 1 }
  [[bus.camera]]
  id = 7
  golden = "own.dat"
[[bus]]
name = "yard"
port = "/dev/ttyUSB1"
  [[bus.camera]]
  id = 1
)";
  std::string error;
  const std::optional<Site> site = ParseSite(text, "/srv/north.toml", error);
  ASSERT_TRUE(site) << error;
  // The settings are written with bright_day first but expected with v_phase first, so the order
  // in the file is lost on purpose. The 8 in each expected entry is the line of the settings
  // table.
  const cameras::SiteCamera& five = site->Buses[0].Cameras[0];
  EXPECT_EQ(five.Golden, "/srv/gate.dat");
  EXPECT_EQ(site->Buses[0].Cameras[1].Golden, "/srv/own.dat");
  EXPECT_EQ(site->Buses[1].Cameras[0].Golden, "/srv/site.dat");
  // Values as set reads them: an item's text in any case, a bar's position (wire value one
  // more), the phase itself, and a number that is an item's text ("1", gamma's third) as that item.
  EXPECT_EQ(five.Settings, (std::vector<cameras::SiteSetting>{
                               {"v_phase", 280, 8}, {"shutter", 9, 8}, {"bright_day", 13, 8}, {"gamma", 3, 8}}));
}

TEST(SiteFile, ACamerasSettingsGoIntoItsGoldenStandardBlockOnly) {
  // Each block has its own fill value, so bytes written into or copied from the wrong block would
  // show.
  DatBlocks golden{ByteArray(std::vector<std::uint8_t>(29, 1)), ByteArray(std::vector<std::uint8_t>(22, 2)),
                   ByteArray(std::vector<std::uint8_t>(18, 3))};
  // Wire values go in as they are, already translated from text. The shutter's 9 takes one byte,
  // at index 4; the phase takes two, at 2 and 3.
  const DatBlocks out = cameras::WithSettings(golden, {{"shutter", 9, 0}, {"v_phase", 280, 0}});
  std::vector<std::uint8_t> expected(29, 1);
  expected[4] = 9;
  // 280 is 1 * 256 + 24.
  expected[2] = 24;  // 280: low byte, then the high part
  expected[3] = 1;
  EXPECT_EQ(out.Std.ToVector(), expected);
  EXPECT_EQ(out.Title.ToVector(), golden.Title.ToVector());
  // WithSettings must give back a new set of blocks. Cameras can share one golden file, so changes
  // made in place would carry one camera's settings over to the next.
  EXPECT_EQ(golden.Std.ToVector(), std::vector<std::uint8_t>(29, 1));  // the file's copy stays
}

// A difference where the camera should hold a setting of its own is said to come from the
// site file, not the golden file: matched by register, so burst (which a comparison names
// Color Killer) and the two-byte vertical phase are found too; the golden file's own settings
// and the title's bytes stay "in the file".
TEST(SiteFile, ADifferenceInACamerasOwnSettingNamesTheSiteFile) {
  DatBlocks golden{ByteArray(std::vector<std::uint8_t>(29, 1)), ByteArray(std::vector<std::uint8_t>(22, 2)),
                   ByteArray(std::vector<std::uint8_t>(18, 3))};
  // The settings go through TemplateSetting rather than being written as wire values, so that the
  // names and texts a site file uses are what is matched later.
  std::vector<cameras::SiteSetting> own;
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"shutter", "1/250"}, {"burst", "OFF"}, {"v_phase", "280"}}) {
    std::string why;
    const std::optional<cameras::SiteSetting> one = cameras::TemplateSetting(name, value, why);
    ASSERT_TRUE(one) << name << ": " << why;
    own.push_back(*one);
  }
  // The target is what the camera should hold: the golden bytes with the three settings on top.
  // The comparison runs against this, so it cannot tell by itself where a wanted value came from;
  // that is added by MarkSiteSettings.
  const DatBlocks target = cameras::WithSettings(golden, own);
  // All ones, like the golden file, so the camera differs from the target in just the three
  // settings of its own until the next lines add two differences that come from the golden file.
  std::vector<std::uint8_t> camera(29, 1);
  camera[10] = 2;  // AGC: the golden file's
  std::vector<std::uint8_t> title(22, 2);
  title[0] = 3;
  cameras::Comparison found = cameras::Compare(Block::Standard, target.Std, ByteArray(camera));
  // The title's differences are added after the standard block's and so come last in the expected
  // list.
  found.Add(cameras::Compare(Block::Title, target.Title, ByteArray(title)));
  // Marking changes the list in place and comes after both blocks are in it, so the title's entry
  // goes through it too and must come out unmarked, although its byte 0 could be taken for a
  // register number.
  cameras::MarkSiteSettings(found.Settings, own);

  std::vector<std::pair<std::string, bool>> marked;
  // Name and mark are gathered in pairs so that one comparison checks the marks, the order and
  // that no further difference was found.
  for (const cameras::Difference& d : found.Settings) marked.emplace_back(d.Setting, d.SiteSetting);
  EXPECT_EQ(marked, (std::vector<std::pair<std::string, bool>>{{"V - Phase", true},
                                                               {"Shutter", true},
                                                               {"AGC", false},
                                                               {"Color Killer", true},
                                                               {"Camera Title Data byte 0 (Text 1)", false}}));
  // The mark picks the wording: "in the site file" here, "in the file" for the unmarked AGC below.
  // Wire values are shown as their items: "1/250" is the third in the shutter's list, and the
  // camera's 1 is the first, "1/60 (1/50)".
  EXPECT_EQ(cameras::CompareText(found.Settings[1]), "Shutter: 1/250 in the site file, 1/60 (1/50) on the camera");
  EXPECT_EQ(cameras::CompareText(found.Settings[2]), "AGC: OFF in the file, 18 dB on the camera");
}

// A bus's port is read by the rule the command line and the window use: "com01" is COM1.
TEST(SiteFile, ABusOnAPortNameUsesTheDeviceMap) {
  // The expected devices are asked of the map itself, so the rows hold whatever COM1 and COM16
  // stand for on the machine. COM0 and COM17 lie just outside the mapped numbers and must come
  // back as written.
  const struct {
    const char* port;
    std::string device;
  } cases[] = {
      {"COM1", serial::Devices().DeviceFor("COM1")},
      {"com1", serial::Devices().DeviceFor("COM1")},
      {"COM01", serial::Devices().DeviceFor("COM1")},
      {"cOm016", serial::Devices().DeviceFor("COM16")},
      {"COM17", "COM17"},
      {"COM0", "COM0"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"rfc2217://gate.example:2217", "rfc2217://gate.example:2217"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    cameras::SiteBus bus;
    bus.Port = c.port;
    EXPECT_EQ(cameras::BusDevice(bus), c.device);
  }
  EXPECT_NE(serial::Devices().DeviceFor("COM1"), "COM1");  // else the table above shows nothing
}

// Letters beyond ASCII in quoted strings and comments are text like any other.
TEST(SiteFile, LettersBeyondAsciiInQuotesAndCommentsAreText) {
  // In the first label the text ends in four quotes: one belongs to it and three close it. The
  // second label has a single quote between its letters, which does not end a string opened by
  // three.
  const std::string text = "# D\u00e9p\u00f4t \ufcff\nname = \"D\u00e9p\u00f4t \\\" \u00e9\" # \u00e9\n"
                           "[[bus]]\nname = 'gr\u00fcn'\nport = \"/dev/ttyUSB0\"\n"
                           "  [[bus.camera]]\n  id = 5\n  label = \"\"\"Tor \u00e9\n\"\u00e9\"\"\"\"\n"
                           "  [[bus.camera]]\n  id = 6\n  label = '''\u00e9'\u00e9'''\n";
  std::string error;
  // The three bytes in front are the UTF-8 byte order mark. They stand outside quotes and are
  // beyond ASCII, so they have to be skipped at the start of the file before the rule on such
  // letters is applied.
  const std::optional<Site> site = ParseSite("\xEF\xBB\xBF" + text, "site.toml", error);
  ASSERT_TRUE(site) << error;
  EXPECT_EQ(site->Name, "D\u00e9p\u00f4t \" \u00e9");
  EXPECT_EQ(site->Buses[0].Name, "gr\u00fcn");
  EXPECT_EQ(site->Buses[0].Cameras[0].Label, "Tor \u00e9\n\"\u00e9\"");
  EXPECT_EQ(site->Buses[0].Cameras[1].Label, "\u00e9'\u00e9");
}

// One device written two ways is one port: two buses on it are refused with the line, as
// two buses with one port name are. Paths as the system resolves them, COMn as it is mapped,
// network addresses by host and port.
TEST(SiteFile, OneDeviceWrittenTwoWaysIsOnePort) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The temporary folder may itself be reached through a link. The expected devices are resolved
  // paths, so they are built from the resolved folder.
  const std::string d = QDir(dir.path()).canonicalPath().toStdString();
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
  // the statement. The file has to exist for the link to it to be resolved.
  ASSERT_TRUE(QFile(QString::fromStdString(d + "/x")).open(QIODevice::WriteOnly));
  ASSERT_TRUE(QFile(QString::fromStdString(d + "/y")).open(QIODevice::WriteOnly));
  ASSERT_TRUE(QFile::link(QString::fromStdString(d + "/x"), QString::fromStdString(d + "/link")));
  // The map is shared by the whole process, and ParseSite reads it when it compares ports, so this
  // entry would leak into later tests if it stayed.
  serial::Devices().Set(2, d + "/y");
  // A destructor does the clearing so that it also happens when an ASSERT leaves the test early.
  struct Unmap {
    ~Unmap() { serial::Devices().Clear(2); }
  } unmap;
  // The row with gone and new has neither on disk, so paths must be compared even where the system
  // cannot resolve them. For network addresses the scheme, the case of the host and leading zeros
  // of the port do not count: 02217 is 2217. The last rows guard the other way, against taking
  // different devices for one.
  const struct {
    std::string first, second;
    std::string device;  // both stand for it; empty: two devices
  } cases[] = {
      {d + "/x", d + "/./x", d + "/x"},
      {d + "/x", d + "//sub/../x", d + "/x"},
      {d + "/link", d + "/x", d + "/x"},
      {"COM2", d + "/y", d + "/y"},
      {d + "/sub/../y", "com02", d + "/y"},
      {d + "/gone/../new", d + "/new", d + "/new"},
      {"rfc2217://Gate.Example:2217", "socket://gate.example:02217", "gate.example:2217"},
      {"socket://[FD00::7]:4001", "socket://[fd00::7]:4001", "[fd00::7]:4001"},
      {d + "/x", d + "/y", ""},
      {d + "/link", d + "/y", ""},
      {"COM1", d + "/y", ""},
      {"rfc2217://gate.example:2217", "rfc2217://gate.example:2218", ""},
      {"rfc2217://gate.example:2217", "rfc2217://yard.example:2217", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " and " + c.second);
    const std::string text = "[[bus]]\nname = \"gate\"\nport = \"" + c.first + "\"\n[[bus]]\nname = \"yard\"\nport = \"" +
                             c.second + "\"\n";
    std::string error;
    const std::optional<Site> site = ParseSite(text, "site.toml", error);
    if (c.device.empty()) {
      EXPECT_TRUE(site) << error;
    } else {
      EXPECT_FALSE(site);
      EXPECT_EQ(error, "site.toml:6: bus[2].port: \"" + c.second + "\" is the port of bus \"gate\" too (line 1: \"" +
                           c.first + "\"; both stand for " + c.device + ")");
    }
  }
}

// A golden file's path is the one the system opens: ".." above the root is the root.
TEST(SiteFile, AGoldenPathIsShownAsTheSystemOpensIt) {
  // The site's folder is two levels deep, so from the third ".." on, the path stays at the root:
  // five of them before etc/passwd give /etc/passwd. A path that starts with / leaves the site's
  // folder out and is only tidied.
  const struct {
    const char* golden;
    const char* shown;
  } cases[] = {
      {"golden/cam.dat", "/srv/sites/golden/cam.dat"},
      {"../../../../../etc/passwd", "/etc/passwd"},
      {"../../..", "/"},
      {"/../../etc/./passwd", "/etc/passwd"},
      {"./a/../b.dat", "/srv/sites/b.dat"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(kBus) + "[[bus.camera]]\nid = 5\ngolden = \"" + c.golden + "\"\n";
    std::string error;
    const std::optional<Site> site = ParseSite(text, "/srv/sites/north.toml", error);
    ASSERT_TRUE(site) << error;
    EXPECT_EQ(site->Buses[0].Cameras[0].Golden, c.shown) << c.golden;
  }
}

// An ID has to be unique on its own bus only, since each bus is a line of its own; code that looks
// up a camera needs the bus as well as the ID.
TEST(SiteFile, OneIdOnTwoBusesIsTwoCameras) {
  std::string error;
  const std::optional<Site> site = ParseSite(kSameIdTwoBuses, "site.toml", error);
  ASSERT_TRUE(site) << error;
  EXPECT_EQ(site->Buses[0].Cameras[0].Id, 5);
  EXPECT_EQ(site->Buses[1].Cameras[0].Id, 5);
}

}  // namespace
