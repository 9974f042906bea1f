// The settings file: its text, how lenient reading is and where it draws the line, which
// file Save and Save As write, and that a failed save leaves the old file alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SpecialFiles.h"
#include "files/DatFile.h"
#include "files/DatFileIo.h"
#include "protocol/Blocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AllBytes(const DatBlocks& b) {
  Bytes all = b.Std.ToVector();
  for (const ByteArray* block : {&b.Title, &b.PZone}) {
    const Bytes part = block->ToVector();
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// The default blocks' 69 values, in file order.
Bytes DefaultValues() {
  return AllBytes({DefaultStdData(), DefaultTitleData(), DefaultPZoneData()});
}

// The lines of the default file, without line ends.
std::vector<std::string> DefaultLines() {
  std::vector<std::string> lines;
  for (std::uint8_t v : DefaultValues()) lines.push_back(std::to_string(v));
  return lines;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DatFile, DefaultFileIsTheKnown212Bytes) {
  const std::string expected =
      Join({"0", "1", "0", "0", "1", "5", "19", "8", "1", "5", "7", "5", "5", "1", "5", "5", "3", "1", "1",
            "9", "9", "0", "2", "1", "2", "0", "0", "0", "85"},
           "\r\n") +
      Join(std::vector<std::string>(16, "0"), "\r\n") + Join({"32", "0", "0", "1", "0", "85"}, "\r\n") +
      Join(std::vector<std::string>(12, "0"), "\r\n") + Join({"1", "1", "1", "1", "0", "85"}, "\r\n");
  const std::string text = DatText(DefaultStdData(), DefaultTitleData(), DefaultPZoneData());
  EXPECT_EQ(text.size(), 212u);
  EXPECT_EQ(text, expected);
}

// Every byte value once somewhere, through the file and back.
TEST(DatFile, SavedFileReadsBackExactly) {
  Bytes values(kDatLines);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint8_t>(i * 37 + 200);
  values[0] = 0;
  values[1] = 255;
  const DatBlocks blocks{ByteArray(values.data(), 29), ByteArray(values.data() + 29, 22),
                         ByteArray(values.data() + 51, 18)};

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("cam1.dat").toStdString();
  std::string reason;
  ASSERT_TRUE(WriteDatFile(path, DatText(blocks.Std, blocks.Title, blocks.PZone), reason)) << reason;
  const std::optional<std::string> bytes = ReadFileBytes(path, reason);
  ASSERT_TRUE(bytes) << reason;
  const std::optional<DatBlocks> back = ParseDat(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Std.Length(), 29u);
  EXPECT_EQ(back->Title.Length(), 22u);
  EXPECT_EQ(back->PZone.Length(), 18u);
  EXPECT_EQ(AllBytes(*back), values);
}

// ---- Reading odd and broken files -------------------------------------------------------

struct ParseCase {
  const char* name;
  std::string text;
  // Accepted (reason empty): the changes from the default values, index -> value.
  std::vector<std::pair<std::size_t, std::uint8_t>> changed;
  // Refused: what the second line of the message says.
  std::string reason;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

std::string DefaultWith(std::size_t line, const std::string& text, const std::string& end = "\r\n") {
  std::vector<std::string> lines = DefaultLines();
  lines[line] = text;
  return Join(lines, end);
}

// CR LF, LF and CR in turn.
std::string JoinMixed(const std::vector<std::string>& lines) {
  static const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % 3];
  return text;
}

std::vector<std::string> FirstLines(std::size_t n) {
  std::vector<std::string> lines = DefaultLines();
  lines.resize(n);
  return lines;
}

// The text as a text editor saves it in UTF-16, little-endian.
std::string Utf16(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

class ParseCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCases, LoadOrRefuseAsAWhole) {
  const ParseCase& c = GetParam();
  std::string reason;
  const std::optional<DatBlocks> blocks = ParseDat(c.text, &reason);
  if (!c.reason.empty()) {
    EXPECT_FALSE(blocks);
    EXPECT_EQ(reason, c.reason);
    return;
  }
  ASSERT_TRUE(blocks) << reason;
  Bytes expected = DefaultValues();
  for (const auto& [index, value] : c.changed) expected[index] = value;
  EXPECT_EQ(AllBytes(*blocks), expected);
}

const std::string kCrLf = Join(DefaultLines(), "\r\n");

INSTANTIATE_TEST_SUITE_P(
    DatFile, ParseCases,
    ::testing::Values(
        ParseCase{"CrLf", kCrLf, {}, ""},
        ParseCase{"LfOnly", Join(DefaultLines(), "\n"), {}, ""},
        ParseCase{"CrOnly", Join(DefaultLines(), "\r"), {}, ""},
        ParseCase{"MixedEnds", JoinMixed(DefaultLines()), {}, ""},
        ParseCase{"NoFinalLineEnd", kCrLf.substr(0, kCrLf.size() - 2), {}, ""},
        ParseCase{"SeventyLines", kCrLf + "not a number\r\n", {}, ""},
        ParseCase{"NulAfterTheLastLine", kCrLf + std::string("\0junk\r\n", 7), {}, ""},
        ParseCase{"Value255", DefaultWith(4, "255"), {{4, 255}}, ""},
        ParseCase{"LeadingBlanks", DefaultWith(4, "  7"), {{4, 7}}, ""},
        ParseCase{"TabAndPlus", DefaultWith(60, "\t+7"), {{60, 7}}, ""},
        ParseCase{"LeadingZeros", DefaultWith(60, "007"), {{60, 7}}, ""},
        ParseCase{"MinusZero", DefaultWith(1, "-0"), {{1, 0}}, ""},
        // Never cut to 8 bits: a wrapped value would reach the camera as another setting.
        ParseCase{"Value300", DefaultWith(10, "300"), {}, "line 11: 300 is not a byte value (0\u2013255)"},
        ParseCase{"Value256", DefaultWith(10, "256"), {}, "line 11: 256 is not a byte value (0\u2013255)"},
        ParseCase{"MinusOne", DefaultWith(4, " -1"), {}, "line 5: -1 is not a byte value (0\u2013255)"},
        ParseCase{"ManyDigits", DefaultWith(68, "1000000000000000000000300"), {},
                  "line 69: 1000000000000000\u2026 is not a byte value (0\u2013255)"},
        ParseCase{"Short68", Join(FirstLines(68), "\r\n"), {}, "the file has 68 lines; 69 are needed"},
        ParseCase{"OneLine", "7\r\n", {}, "the file has 1 line; 69 are needed"},
        ParseCase{"Empty", "", {}, "the file is empty; 69 lines are needed"},
        ParseCase{"NotANumber", DefaultWith(30, "abc"), {}, "line 31: \"abc\" is not a whole number"},
        ParseCase{"EmptyLine", DefaultWith(10, ""), {}, "line 11 is empty"},
        ParseCase{"BlankLine", DefaultWith(10, "   "), {}, "line 11 is empty"},
        ParseCase{"TrailingBlank", DefaultWith(10, "7 "), {}, "line 11: \"7 \" is not a whole number"},
        ParseCase{"SignOnly", DefaultWith(10, "-"), {}, "line 11: \"-\" is not a whole number"},
        ParseCase{"Hex", DefaultWith(10, "0x10"), {}, "line 11: \"0x10\" is not a whole number"},
        ParseCase{"NotAscii", DefaultWith(10, "7\xC3\xA9"), {}, "line 11 is not a whole number"},
        ParseCase{"LfCrIsTwoLineEnds", Join(DefaultLines(), "\n\r"), {}, "line 2 is empty"},
        ParseCase{"ControlCharacter", DefaultWith(6, "7\x1B"), {},
                  "not a text file of numbers: line 7 holds the control character 1B (hex)"},
        // A NUL ends the text: what is left is too short, and the line it is on says so.
        ParseCase{"NulInALine", DefaultWith(30, std::string("1\0", 2)), {},
                  "line 31 ends the text early (a NUL character); 69 lines are needed"},
        ParseCase{"NulAtALineStart", Join(FirstLines(2), "\r\n") + std::string("\0", 1) + kCrLf, {},
                  "line 3 ends the text early (a NUL character); 69 lines are needed"},
        ParseCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF" + kCrLf, {},
                  "not a text file of numbers: it starts with a UTF-8 byte-order mark"},
        ParseCase{"Utf16WithMark", "\xFF\xFE" + Utf16(kCrLf), {}, "not a text file of numbers: it is UTF-16 text"},
        ParseCase{"Utf16WithoutMark", Utf16(kCrLf), {}, "not a text file of numbers: it is UTF-16 text"}),
    [](const ::testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

// ---- Names ------------------------------------------------------------------------------

TEST(DatFile, SaveAsAddsTheExtensionOnlyWhenMissing) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"cam1", "cam1.dat"},
      {"cam1.dat", "cam1.dat"},
      {"/home/u/cam1", "/home/u/cam1.dat"},
      {"/home/u/cam1.dat", "/home/u/cam1.dat"},
      {"CAM1.DAT", "CAM1.DAT"},
      {"cam1.Dat", "cam1.Dat"},
      {"cam1dat", "cam1dat.dat"},
      {"cam1.dat.bak", "cam1.dat.bak.dat"},
      {"dat", "dat.dat"},
      {"/home/u.dat/cam1", "/home/u.dat/cam1.dat"},
  };
  for (const auto& [chosen, target] : cases) EXPECT_EQ(SaveAsTarget(chosen), target) << chosen;
}

TEST(DatFile, SaveWritesTheFileLastOpenedOrSaved) {
  DatFileState state;
  EXPECT_EQ(state.SaveTarget(), "");  // none: Save asks for a name
  EXPECT_EQ(state.BoxText(), "New.dat");

  state.Opened("/data/cams/front.dat");
  EXPECT_EQ(state.SaveTarget(), "/data/cams/front.dat");
  EXPECT_EQ(state.BoxText(), "front.dat");

  state.Saved(SaveAsTarget("/backup/cam1"));
  EXPECT_EQ(state.SaveTarget(), "/backup/cam1.dat");
  EXPECT_EQ(state.BoxText(), "cam1.dat");

  state.New();
  EXPECT_EQ(state.SaveTarget(), "");
  EXPECT_EQ(state.BoxText(), "New.dat");
}

// ---- Failing reads and writes -------------------------------------------------------------

class DatFileIoTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  void Put(const std::string& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  QStringList Entries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  QTemporaryDir dir;
};

// A regular file as the "folder", or a folder that does not exist: nothing can be created,
// whoever runs the test (root included).
TEST_F(DatFileIoTest, SaveIntoAnImpossibleFolderFailsWithAReason) {
  Put(Path("file.txt"), "x");
  for (const std::string& target : {Path("file.txt") + "/sub.dat", Path("missing") + "/sub.dat"}) {
    std::string reason;
    EXPECT_FALSE(WriteDatFile(target, "1\r\n", reason)) << target;
    EXPECT_EQ(reason.rfind(target + ": ", 0), 0u) << reason;
    EXPECT_GT(reason.size(), target.size() + 2) << reason;
  }
  EXPECT_EQ(ReadAll(Path("file.txt")), "x");
}

// The write itself fails (the file size limit stops it, which holds for root too): the file
// that was there keeps its old content and no temporary file is left behind.
TEST_F(DatFileIoTest, FailedSaveLeavesTheExistingFileAsItWas) {
  if (!testfiles::HasSpecialFiles()) GTEST_SKIP() << "no file size limit on this system";
  const std::string path = Path("cam1.dat");
  const std::string old = DatText(DefaultStdData(), DefaultTitleData(), DefaultPZoneData());
  Put(path, old);
  ByteArray changed = DefaultStdData();
  changed[4] = 9;
  const std::string text = DatText(changed, DefaultTitleData(), DefaultPZoneData()) + std::string(4096, '0');

  std::string reason;
  bool written = false;
  {
    testfiles::FileSizeLimit small(100);
    ASSERT_TRUE(small.Set());
    written = WriteDatFile(path, text, reason);
  }

  EXPECT_FALSE(written);
  EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
  EXPECT_EQ(ReadAll(path), old);
  EXPECT_EQ(Entries(), QStringList{"cam1.dat"});

  // And without the limit the same save goes through.
  ASSERT_TRUE(WriteDatFile(path, text, reason)) << reason;
  EXPECT_EQ(ReadAll(path), text);
}

// A save never puts a file in the place of something that is not one: the rename would
// delete a device node or a FIFO (a typo such as "-o /dev/ttyUSB0", run as root). A symbolic
// link to a file is written through: the file it names gets the text, the link stays.
TEST_F(DatFileIoTest, WritesOverRegularFilesOnly) {
  using testfiles::Kind;
  const bool special = testfiles::HasSpecialFiles();
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.dat"));
  const std::string folder = Path("folder.dat");
  const std::string fifo = Path("fifo.dat");
  const std::string toFifo = Path("to-fifo.dat");
  struct Refused {
    std::string path;
    std::string reason;
    Kind kind;  // what stays there
  };
  std::vector<Refused> refused{{folder, folder + ": a folder, not replaced", Kind::Folder}};
  if (special) {
    ASSERT_TRUE(testfiles::MakeFifo(fifo));
    ASSERT_TRUE(testfiles::MakeSymlink(fifo, toFifo));
    refused.push_back({fifo, fifo + ": not a regular file, not replaced", Kind::Fifo});
    refused.push_back({toFifo, toFifo + ": not a regular file, not replaced", Kind::Link});
  }
  for (const auto& c : refused) {
    std::string reason;
    EXPECT_FALSE(WritableTarget(c.path, reason)) << c.path;
    EXPECT_FALSE(WriteDatFile(c.path, "1\r\n", reason)) << c.path;
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(testfiles::KindOf(c.path), c.kind) << c.path;
  }

  std::string reason;
  EXPECT_TRUE(WritableTarget(Path("new.dat"), reason)) << reason;
  if (!special) return;
  const std::string file = Path("real.dat");
  const std::string link = Path("link.dat");
  Put(file, "old");
  ASSERT_TRUE(testfiles::MakeSymlink(file, link));
  EXPECT_TRUE(WritableTarget(link, reason)) << reason;
  ASSERT_TRUE(WriteDatFile(link, "2\r\n", reason)) << reason;
  EXPECT_EQ(ReadAll(file), "2\r\n");
  EXPECT_EQ(testfiles::KindOf(link), Kind::Link) << "the link was replaced by a file";
}

// A name that is not UTF-8 cannot pass through the file functions unchanged: it is refused,
// never read or written under another name.
TEST_F(DatFileIoTest, NamesThatAreNotUtf8AreRefusedNotRewritten) {
  const std::string name = dir.path().toStdString() + "/caf\xe9.dat";
  std::string reason;
  EXPECT_FALSE(WriteDatFile(name, "1\r\n", reason));
  EXPECT_EQ(reason, name + ": the name is not UTF-8 text; file names are taken in UTF-8 only");
  EXPECT_TRUE(Entries().isEmpty()) << Entries().join(", ").toStdString();
  Put(name, "1\r\n");
  reason.clear();
  EXPECT_FALSE(ReadFileBytes(name, reason));
  EXPECT_EQ(reason, name + ": the name is not UTF-8 text; file names are taken in UTF-8 only");
  std::string ok;
  EXPECT_TRUE(WritableTarget(dir.path().toStdString() + "/caf\u00e9.dat", ok)) << ok;
}

// Open reads settings files only: what is not a regular file, or is larger than 1 MiB, is
// refused before a byte is read (a FIFO would block the window for good, a device like
// /dev/zero would fill the memory).
TEST_F(DatFileIoTest, ReadsOnlyRegularFilesOfAtMost1MiB) {
  const bool special = testfiles::HasSpecialFiles();
  const std::string fifo = Path("fifo.dat");
  if (special) {
    ASSERT_TRUE(testfiles::MakeFifo(fifo));
  }
  // Should the read open the FIFO after all, a writer comes and goes after a few seconds, so
  // the read ends (and the test fails) rather than hang.
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::thread unblock([&] {
    std::unique_lock<std::mutex> lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return finished; })) return;
    testfiles::PokeFifo(fifo);
  });
  const auto filled = [this](const char* name, std::size_t size) {
    const std::string path = Path(name);
    Put(path, kCrLf + std::string(size - kCrLf.size(), '\n'));
    return path;
  };
  const std::string big = filled("big.dat", kMaxSettingsFileBytes + 1);
  const std::string limit = filled("limit.dat", kMaxSettingsFileBytes);

  // A file that is not there: the system's own words for it ("No such file or directory").
  QFile missing(QString::fromStdString(Path("nothing.dat")));
  ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
  std::vector<std::pair<std::string, std::string>> refused = {
      {Path("nothing.dat"), ": " + missing.errorString().toStdString()},
      {dir.path().toStdString(), ": not a regular file"},
      {big, ": larger than 1 MiB, not a settings file"},
  };
  if (special) {
    refused.push_back({fifo, ": not a regular file"});
    refused.push_back({testfiles::EndlessDevice(), ": not a regular file"});
  }
  for (const auto& [path, why] : refused) {
    std::string reason;
    EXPECT_FALSE(ReadFileBytes(path, reason)) << path;
    EXPECT_EQ(reason, path + why);
  }
  {
    std::lock_guard<std::mutex> lock(m);
    finished = true;
  }
  cv.notify_one();
  unblock.join();

  std::string reason;
  const std::optional<std::string> bytes = ReadFileBytes(limit, reason);
  ASSERT_TRUE(bytes) << reason;
  EXPECT_EQ(bytes->size(), static_cast<std::size_t>(kMaxSettingsFileBytes));
  EXPECT_TRUE(ParseDat(*bytes));
}

TEST_F(DatFileIoTest, ReadGivesEveryByte) {
  const std::string bytes("1\r\n\0\xff\r\n", 7);
  Put(Path("odd.dat"), bytes);
  std::string reason;
  EXPECT_EQ(ReadFileBytes(Path("odd.dat"), reason), bytes);
}

}  // namespace
