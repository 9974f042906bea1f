/*
 * Builds the camera report as CSV text: a heading line and, separately, a table with one row per
 * difference. Both send their text through the same quoting, so a comma or quote in a path or
 * value cannot shift the columns.
 */
#include "cameras/Report.h"

namespace cameras {

namespace {

void Record(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // A quote inside a quoted field is doubled: a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string ReportCsv(const std::vector<CameraResult>& results) {
  std::string out;
  Record(out, {"ID", "Speed", "Result", "File", "Setting", "In the file", "On the camera"});
  for (const CameraResult& r : results) {
    const std::string id = std::to_string(r.Cam.Id);
    const std::string speed = std::to_string(r.Cam.Speed);
    const std::string result = ResultHeadline(r);
    // A camera without differences still gets one row, its last three columns empty, so that it
    // shows up in the report.
    if (r.Found.empty() && r.Apart.empty()) {
      Record(out, {id, speed, result, r.File, "", "", ""});
      continue;
    }
    for (const Difference& d : r.Found) Record(out, {id, speed, result, r.File, d.Setting, d.InFile, d.OnCamera});
    for (const Difference& d : r.Apart) {
      Record(out, {id, speed, result, r.File, "also differs, not a setting: " + d.Setting, d.InFile, d.OnCamera});
    }
  }
  return out;
}

std::string ReportHeading(const ReportSource& source) {
  const std::string dot = " \u00B7 ";
  std::string line = "# Orvane";
  if (!source.Version.empty()) line += " " + source.Version;
  for (const std::string* part : {&source.When, &source.Port}) {
    if (!part->empty()) line += dot + *part;
  }
  for (const std::string& action : source.Actions) line += dot + action;
  // Quoted as a single field, since a comma in an action would otherwise split the heading over
  // several columns.
  return CsvField(line) + "\r\n";
}

}  // namespace cameras
