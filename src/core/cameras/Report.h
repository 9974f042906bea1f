#pragma once
// The camera list as a CSV report (RFC 4180: fields quoted where they hold a comma, a quote
// or a line break, quotes doubled, CR LF after every record; UTF-8 without a byte order mark).
// A header, then one record per camera and difference: a camera without differences has one
// record with the last three fields empty. A byte with no setting that differs has a record of
// its own, its Setting field starting "also differs, not a setting: ". One writer for the
// tool's own port and for a site (which adds the Bus and Label columns), in the window and on
// the command line. Plain C++.

#include <string>
#include <string_view>
#include <vector>

#include "cameras/CameraResult.h"

namespace cameras {

// One field as RFC 4180 writes it.
std::string CsvField(std::string_view text);

// One row of the camera list as its table shows it and the report writes it: a camera, where
// it is on a site, and what the last action gave it.
struct ReportRow {
  std::string Bus;    // the site's bus; empty on the tool's own port
  std::string Label;  // the site file's label of the camera
  CameraResult Result;
  // Why a camera of a site was not asked: "bus unreachable", "no golden file"; empty when it was.
  std::string NotAsked;
};

// The table's "Result" text (ResultText), or why the camera was not asked.
std::string RowText(const ReportRow& row);
// The same without the differences (ResultHeadline), for the report's Result field.
std::string RowHeadline(const ReportRow& row);

enum class ReportColumns {
  OneBus,  // "ID,Speed,Result,File,Setting,In the file,On the camera"
  Site,    // "Bus,ID,Label,Speed,Result,File,Setting,In the file,On the camera"
};
// The header and the records of these rows.
std::string ReportCsv(const std::vector<ReportRow>& rows, ReportColumns columns);
// The tool's own port: the rows of these results.
std::string ReportCsv(const std::vector<CameraResult>& results);

// Where the results came from, for the line above the report's header.
struct ReportSource {
  std::string Version;               // the tool's version; empty: none shown
  std::string When;                  // "2026-05-04 09:30:12"
  std::string Port;                  // "COM1 · /dev/ttyUSB0 · 9600 bps"
  std::vector<std::string> Actions;  // "Back Up of all 12 cameras", in the order they ran
};
// That line: one field, starting with "#" so that a script can skip it ("# Orvane 1.3.0 ·
// 2026-05-04 09:30:12 · COM1 · /dev/ttyUSB0 · 9600 bps · Back Up of all 12 cameras"),
// quoted as RFC 4180 says where it holds a comma, a quote or a line break.
std::string ReportHeading(const ReportSource& source);

}  // namespace cameras
