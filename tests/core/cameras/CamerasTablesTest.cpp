// The camera list's pure pieces, as tables: the IDs a user types, the differences named by
// setting, the result texts and the CSV report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cameras/CameraResult.h"
#include "cameras/Differences.h"
#include "cameras/IdList.h"
#include "cameras/Report.h"
#include "cameras/SiteRun.h"
#include "protocol/Blocks.h"

namespace {

using cameras::Difference;
using cameras::ParseIdList;

std::vector<int> Range(int from, int to) {
  std::vector<int> ids;
  for (int id = from; id <= to; ++id) ids.push_back(id);
  return ids;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(IdList, ListsAndRanges) {
  const struct {
    const char* text;
    std::vector<int> ids;
  } cases[] = {
      {"5", {5}},
      {"1-12, 40, 7", Concat(Range(1, 12), {40})},  // 7 is in the range already
      {"40, 1-3, 2", {40, 1, 2, 3}},                // order as first given
      {" 3 - 5 ,\t9 ", {3, 4, 5, 9}},
      {"000, 007, 999", {0, 7, 999}},
      {"8-8", {8}},
      {"0-999", Range(0, 999)},
      {"1,,2,", {1, 2}},
  };
  for (const auto& c : cases) {
    const cameras::IdList got = ParseIdList(c.text);
    EXPECT_TRUE(got.Ok()) << c.text << ": " << got.Error;
    EXPECT_EQ(got.Ids, c.ids) << c.text;
  }
}

TEST(IdList, CamerasAreNamedWithRunsAsRanges) {
  const struct {
    std::vector<int> ids;
    const char* text;
  } cases[] = {
      {{5}, "ID 5 \u2014 1 camera"},
      {{5, 7, 40}, "IDs 5, 7, 40 \u2014 3 cameras"},
      {{4, 5}, "IDs 4, 5 \u2014 2 cameras"},
      {Concat(Range(1, 12), {40}), "IDs 1-12, 40 \u2014 13 cameras"},
      {{40, 1, 2, 3, 9, 10}, "IDs 40, 1-3, 9, 10 \u2014 6 cameras"},
  };
  for (const auto& c : cases) EXPECT_EQ(cameras::IdsText(c.ids), c.text);
}

TEST(IdList, RefusesAnythingElseNamingTheBadPart) {
  const struct {
    const char* text;
    const char* firstLine;
  } cases[] = {
      {"1, x7, 3", "\"x7\" is not a camera ID or range"},
      {"1000", "\"1000\" is above 999"},
      {"0001000", "\"0001000\" is above 999"},
      // Past what an int holds: never wrapped or cut to a small ID.
      {"99999999999", "\"99999999999\" is above 999"},
      {"2147483648", "\"2147483648\" is above 999"},
      {"5-4294967301", "\"5-4294967301\" goes above 999"},
      {"990-1005", "\"990-1005\" goes above 999"},
      {"12-1", "\"12-1\" runs backwards: write the lower ID first"},
      {"-5", "\"-5\" is not a camera ID or range"},
      {"1-", "\"1-\" is not a camera ID or range"},
      {"1-2-3", "\"1-2-3\" is not a camera ID or range"},
      {"1 2", "\"1 2\" is not a camera ID or range"},
      {"5;6", "\"5;6\" is not a camera ID or range"},
      {"", "No camera IDs given."},
      {" , ", "No camera IDs given."},
  };
  for (const auto& c : cases) {
    const cameras::IdList got = ParseIdList(c.text);
    EXPECT_FALSE(got.Ok()) << c.text;
    EXPECT_TRUE(got.Ids.empty()) << c.text;
    EXPECT_EQ(got.Error.substr(0, got.Error.find('\n')), c.firstLine) << c.text;
    // The second line says what is allowed.
    EXPECT_NE(got.Error.find("\n"), std::string::npos) << c.text;
  }
}

ByteArray Std(std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
  ByteArray b(DefaultStdData().ToVector());
  for (const auto& [i, v] : changes) b[i] = v;
  return b;
}

ByteArray Title(std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
  ByteArray b(DefaultTitleData().ToVector());
  for (const auto& [i, v] : changes) b[i] = v;
  return b;
}

// File against camera: the settings that differ, each as the window shows its value (a bar's
// position with the file's number beside it), and apart from them the bytes no setting stands
// for, which never count.
TEST(Differences, SettingsCountBytesWithoutASettingAreApart) {
  const struct {
    const char* what;
    ByteArray file, camera;
    std::vector<std::string> settings;
    std::vector<std::string> apart;
  } cases[] = {
      {"equal", Std({}), Std({}), {}, {}},
      {"a choice", Std({{4, 9}}), Std({{4, 3}}), {"Shutter: AES in the file, 1/250 on the camera"}, {}},
      {"choice with dB", Std({{10, 5}}), Std({{10, 7}}), {"AGC: 30 dB in the file, 34 dB on the camera"}, {}},
      // A bar shows its position, one less than the byte the file keeps.
      {"a bar", Std({{7, 8}}), Std({{7, 12}}),
       {"Bright Level - Day: 7 (file: 8) in the file, 11 (file: 12) on the camera"}, {}},
      {"a bar below its range", Std({{7, 0}}), Std({}), {"Bright Level - Day: ? (0) in the file, 7 (file: 8) on the camera"}, {}},
      // Layout blanks of the page's caption do not show.
      {"caption tidied", Std({{8, 2}, {9, 1}}), Std({}),
       {"Backlight Windows: CENTER 1 in the file, OFF on the camera",
        "Backlight Level: 0 (file: 1) in the file, 4 (file: 5) on the camera"},
       {}},
      // The phase spans two bytes and is one setting.
      {"phase high byte", Std({{2, 4}, {3, 1}}), Std({{2, 4}}), {"V - Phase: 260 in the file, 4 on the camera"}, {}},
      // A high part of 2 counts as 0: the setting is equal, the byte is not.
      {"phase odd high byte", Std({{3, 2}}), Std({}), {},
       {"Standard Data byte 3 (V-Phase M): 2 in the file, 0 on the camera"}},
      // Colour killer and burst share a byte: named once.
      {"shared register", Std({{22, 1}}), Std({{22, 2}}), {"Color Killer: OFF in the file, Auto on the camera"}, {}},
      {"value off the list", Std({{4, 12}}), Std({}), {"Shutter: ? (12) in the file, 1/60 (1/50) on the camera"}, {}},
      // The day & night status changes by itself on a working camera; the others have no setting.
      {"bytes with no setting", Std({{0, 7}, {16, 1}, {27, 9}}), Std({}), {},
       {"Standard Data byte 0 (ID Request): 7 in the file, 0 on the camera",
        "Standard Data byte 16 (Day & Night Status): 1 in the file, 3 on the camera",
        "Standard Data byte 27: 9 in the file, 0 on the camera"}},
      {"both kinds, in byte order", Std({{16, 1}, {13, 2}, {1, 2}}), Std({}),
       {"Sync: Line Lock in the file, INT on the camera", "Gamma: 0.8 in the file, 0.45 on the camera"},
       {"Standard Data byte 16 (Day & Night Status): 1 in the file, 3 on the camera"}},
  };
  const auto texts = [](const std::vector<Difference>& list) {
    std::vector<std::string> out;
    for (const Difference& d : list) out.push_back(cameras::CompareText(d));
    return out;
  };
  for (const auto& c : cases) {
    const cameras::Comparison got = cameras::Compare(Block::Standard, c.file, c.camera);
    EXPECT_EQ(texts(got.Settings), c.settings) << c.what;
    EXPECT_EQ(texts(got.Apart), c.apart) << c.what;
    EXPECT_EQ(got.Same(), c.settings.empty()) << c.what;
  }

  // Every byte of the title counts: it is the title the user set.
  const cameras::Comparison title = cameras::Compare(Block::Title, Title({{0, 'A'}, {16, 40}}), Title({}));
  EXPECT_EQ(texts(title.Settings), (std::vector<std::string>{
                                       "Camera Title Data byte 0 (Text 1): 65 in the file, 0 on the camera",
                                       "Camera Title Data byte 16 (Text X): 40 in the file, 32 on the camera"}));
  EXPECT_TRUE(title.Apart.empty());
  EXPECT_EQ(title.Settings[0].Name, "");

  const cameras::Comparison shutter = cameras::Compare(Block::Standard, Std({{4, 9}}), Std({{4, 3}}));
  ASSERT_EQ(shutter.Settings.size(), 1u);
  EXPECT_EQ(shutter.Settings[0].Name, "shutter");
  EXPECT_EQ(cameras::VerifyText(shutter.Settings[0]), "Shutter AES \u2192 1/250 (camera)");
}

cameras::CameraResult Result(cameras::Status state, std::vector<Difference> found = {}, std::string reason = {},
                             std::vector<Difference> apart = {}) {
  cameras::CameraResult r;
  r.Cam = {40, 9600};
  r.State = state;
  r.Found = std::move(found);
  r.Reason = std::move(reason);
  r.Apart = std::move(apart);
  return r;
}

const Difference kShutter{Block::Standard, 4, "shutter", "Shutter", "AES", "1/250"};
const Difference kAgc{Block::Standard, 10, "agc", "AGC", "30 dB", "34 dB"};
const Difference kStatus{Block::Standard, 16, "", "Standard Data byte 16 (Day & Night Status)", "1", "3"};

TEST(CameraResult, Texts) {
  using cameras::Status;
  const struct {
    cameras::CameraResult result;
    const char* text;
  } cases[] = {
      {Result(Status::NotDone), "not done"},
      {Result(Status::BackedUp), "backed up"},
      {Result(Status::Verified), "applied, verified"},
      {Result(Status::Differs, {kShutter, kAgc}),
       "applied, differs: Shutter AES \u2192 1/250 (camera); AGC 30 dB \u2192 34 dB (camera)"},
      {Result(Status::NotVerified), "applied, not verified"},
      {Result(Status::Same), "same as the file"},
      {Result(Status::Different, {kAgc}), "differs: AGC: 30 dB in the file, 34 dB on the camera"},
      {Result(Status::NoAnswer), "no answer"},
      {Result(Status::Failed, {}, "incomplete answer for the title block"), "failed: incomplete answer for the title block"},
      {Result(Status::PartlyApplied, {}, "title block only (stopped)"), "partly applied: title block only (stopped)"},
      // A byte with no setting is said apart and leaves the result as it is.
      {Result(Status::Verified, {}, {}, {kStatus}),
       "applied, verified; also differs, not a setting: Standard Data byte 16 (Day & Night Status) 1 \u2192 3 (camera)"},
      {Result(Status::Same, {}, {}, {kStatus}),
       "same as the file; also differs, not a setting: Standard Data byte 16 (Day & Night Status): 1 in the file, 3 on "
       "the camera"},
      {Result(Status::Different, {kAgc}, {}, {kStatus}),
       "differs: AGC: 30 dB in the file, 34 dB on the camera; also differs, not a setting: Standard Data byte 16 "
       "(Day & Night Status): 1 in the file, 3 on the camera"},
  };
  for (const auto& c : cases) EXPECT_EQ(cameras::ResultText(c.result), c.text);
}

// The line said at the end of an action with failures: the failed cameras with what went
// wrong, in the order asked; none for an action without failures.
TEST(CameraResult, FailureSummaryNamesEachFailedCamera) {
  using cameras::Status;
  const auto at = [](int id, cameras::CameraResult r) {
    r.Cam.Id = id;
    return r;
  };
  EXPECT_EQ(cameras::FailureSummary({at(1, Result(Status::BackedUp)), at(9, Result(Status::NoAnswer)),
                                     at(12, Result(Status::Failed, {}, "incomplete answer for the title block")),
                                     at(3, Result(Status::Verified)), at(4, Result(Status::Same)),
                                     at(5, Result(Status::Different, {kAgc}))}),
            "2 of 6 cameras failed: 9 no answer, 12 cut short");
  EXPECT_EQ(cameras::FailureSummary({at(7, Result(Status::Differs, {kAgc})), at(8, Result(Status::PartlyApplied)),
                                     at(2, Result(Status::Failed, {}, "no answer for the title block")),
                                     at(6, Result(Status::Failed, {}, "/x/cam-6.dat: Permission denied"))}),
            "4 of 4 cameras failed: 7 differs, 8 partly applied, 2 no answer, 6 failed");
  EXPECT_EQ(cameras::FailureSummary({at(1, Result(Status::Verified)), at(2, Result(Status::NotDone))}), "");
}

TEST(Report, CsvQuotesAsRfc4180) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" blanks kept ", " blanks kept "},
      {"\u2192 UTF-8 as it is", "\u2192 UTF-8 as it is"},
  };
  for (const auto& c : cases) EXPECT_EQ(cameras::CsvField(c.in), c.out) << c.in;
}

TEST(Report, OneRecordPerCameraAndDifference) {
  std::vector<cameras::CameraResult> results{Result(cameras::Status::Differs, {kShutter, kAgc}),
                                             Result(cameras::Status::NoAnswer),
                                             Result(cameras::Status::Failed, {}, "answer not understood, \"noise\""),
                                             Result(cameras::Status::Same, {}, {}, {kStatus})};
  results[0].File = "/tmp/a folder/good, new.dat";
  results[1].Cam = {5, 4800};
  results[2].Cam = {7, 9600};
  results[3].Cam = {8, 9600};
  EXPECT_EQ(cameras::ReportCsv(results),
            "ID,Speed,Result,File,Setting,In the file,On the camera\r\n"
            "40,9600,\"applied, differs\",\"/tmp/a folder/good, new.dat\",Shutter,AES,1/250\r\n"
            "40,9600,\"applied, differs\",\"/tmp/a folder/good, new.dat\",AGC,30 dB,34 dB\r\n"
            "5,4800,no answer,,,,\r\n"
            "7,9600,\"failed: answer not understood, \"\"noise\"\"\",,,,\r\n"
            "8,9600,same as the file,,\"also differs, not a setting: Standard Data byte 16 (Day & Night Status)\",1,3\r\n");
  EXPECT_EQ(cameras::ReportCsv({}), "ID,Speed,Result,File,Setting,In the file,On the camera\r\n");
}

// A site's report is the one-bus report with the bus and the label: the same Result words and
// a record of its own for every byte with no setting, whether the action was a check (which
// keeps those bytes apart from its result) or an apply.
TEST(Report, ASiteHasTheOneBusRecordsWithBusAndLabel) {
  using cameras::Status;
  cameras::Site site;
  site.Buses = {{"gate", "/dev/ttyUSB0", 9600, {}, 0}, {"dock", "socket://dock:4001", 4800, {}, 0}};
  const auto camera = [](std::size_t bus, int id, std::string label, cameras::CameraResult r) {
    cameras::SiteCameraResult c;
    c.Bus = bus;
    c.Label = std::move(label);
    r.Cam.Id = id;
    r.File = r.State == Status::NotDone ? "" : "/site/gold.dat";
    c.Result = std::move(r);
    return c;
  };
  cameras::SiteCameraResult checked = camera(0, 5, "Gate, east", Result(Status::Same));
  checked.OtherBytes = {kStatus};
  cameras::SiteCameraResult noGolden = camera(0, 9, "", Result(Status::NotDone));
  noGolden.NoGolden = true;
  cameras::SiteResult result;
  result.Buses.resize(2);
  result.Buses[0].Cameras = {checked, camera(0, 7, "", Result(Status::Differs, {kAgc}, {}, {kStatus})), noGolden};
  result.Buses[1].End = cameras::BusEnd::Unreachable;
  result.Buses[1].Cameras = {camera(1, 3, "Dock", Result(Status::NotDone))};
  result.Buses[1].Cameras[0].Result.Cam.Speed = 4800;

  const std::vector<cameras::ReportRow> rows = cameras::SiteRows(site, result);
  EXPECT_EQ(cameras::ReportCsv(rows, cameras::ReportColumns::Site),
            "Bus,ID,Label,Speed,Result,File,Setting,In the file,On the camera\r\n"
            "gate,5,\"Gate, east\",9600,same as the file,/site/gold.dat,\"also differs, not a setting: Standard Data "
            "byte 16 (Day & Night Status)\",1,3\r\n"
            "gate,7,,9600,\"applied, differs\",/site/gold.dat,AGC,30 dB,34 dB\r\n"
            "gate,7,,9600,\"applied, differs\",/site/gold.dat,\"also differs, not a setting: Standard Data byte 16 "
            "(Day & Night Status)\",1,3\r\n"
            "gate,9,,9600,no golden file,,,,\r\n"
            "dock,3,Dock,4800,bus unreachable,,,,\r\n");
  // The table's texts are the one-bus list's; the command line's line leaves a check's bytes out.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(cameras::RowText(rows[0]), cameras::ResultText(Result(Status::Same, {}, {}, {kStatus})));
  EXPECT_EQ(cameras::SiteResultText(checked, cameras::BusEnd::Finished), "same as the file");
  EXPECT_EQ(cameras::RowText(rows[3]), "bus unreachable");
  // The same rows without a site's columns are the one-bus report.
  std::vector<cameras::CameraResult> results;
  for (const cameras::ReportRow& r : rows) results.push_back(r.Result);
  const std::string oneBus = cameras::ReportCsv(results);
  EXPECT_EQ(oneBus.substr(0, oneBus.find("\r\n")), "ID,Speed,Result,File,Setting,In the file,On the camera");
  EXPECT_NE(oneBus.find("\r\n7,9600,\"applied, differs\",/site/gold.dat,AGC,30 dB,34 dB\r\n"), std::string::npos);
}

// The line above the header says which tool, when, on which port and what ran; it is one
// field, quoted only where RFC 4180 wants it (then it no longer starts with "#").
TEST(Report, HeadingNamesToolTimePortAndActions) {
  const struct {
    cameras::ReportSource source;
    const char* line;
  } cases[] = {
      {{"1.3.0", "2026-05-04 09:30:12", "COM1 \u00B7 /dev/ttyUSB0 \u00B7 9600 bps", {"Back Up of all 12 cameras"}},
       "# Orvane 1.3.0 \u00B7 2026-05-04 09:30:12 \u00B7 COM1 \u00B7 /dev/ttyUSB0 \u00B7 9600 bps \u00B7 Back Up of all "
       "12 cameras\r\n"},
      {{"", "2026-05-04 09:30:12", "COM2 \u00B7 socket://gate,1:4001 \u00B7 4800 bps",
        {"Apply File to the 2 selected cameras", "Compare With File of all 5 cameras"}},
       "\"# Orvane \u00B7 2026-05-04 09:30:12 \u00B7 COM2 \u00B7 socket://gate,1:4001 \u00B7 4800 bps \u00B7 Apply File "
       "to the 2 selected cameras \u00B7 Compare With File of all 5 cameras\"\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cameras::ReportHeading(c.source), c.line);
}

}  // namespace
