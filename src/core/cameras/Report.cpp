/*
 * Writes rows of camera results as CSV text. Both ReportCsv forms end in the same code: the one
 * for plain results wraps them into rows with empty site fields. Every record goes through Record,
 * which leaves the quoting to CsvField, and the heading line uses CsvField too.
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
  // Most fields need no quotes and return unchanged; an empty one stays empty. Otherwise 5" wide
  // becomes "5"" wide".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string RowText(const ReportRow& row) { return row.NotAsked.empty() ? ResultText(row.Result) : row.NotAsked; }

std::string RowHeadline(const ReportRow& row) {
  return row.NotAsked.empty() ? ResultHeadline(row.Result) : row.NotAsked;
}

std::string ReportCsv(const std::vector<ReportRow>& rows, ReportColumns columns) {
  const bool site = columns == ReportColumns::Site;
  std::string out;
  // The camera's own columns first (a site's bus and label about the ID), then the rest.
  const auto record = [&out, site](const std::vector<std::string>& camera, const std::vector<std::string>& rest) {
    // Picks ID and Speed by position, so the camera list must keep the order Bus, ID, Label,
    // Speed.
    std::vector<std::string> fields = site ? camera : std::vector<std::string>{camera[1], camera[3]};
    fields.insert(fields.end(), rest.begin(), rest.end());
    Record(out, fields);
  };
  // The header takes the same path as the records, so its columns cannot drift from theirs.
  record({"Bus", "ID", "Label", "Speed"}, {"Result", "File", "Setting", "In the file", "On the camera"});
  for (const ReportRow& row : rows) {
    const CameraResult& r = row.Result;
    const std::vector<std::string> camera{row.Bus, std::to_string(r.Cam.Id), row.Label, std::to_string(r.Cam.Speed)};
    const std::string result = RowHeadline(row);
    if (r.Found.empty() && r.Apart.empty()) {
      record(camera, {result, r.File, "", "", ""});
      continue;
    }
    // Two settings and one other byte that differ give three records, each repeating the camera's
    // columns and result.
    for (const Difference& d : r.Found) record(camera, {result, r.File, d.Setting, d.InFile, d.OnCamera});
    for (const Difference& d : r.Apart) {
      record(camera, {result, r.File, "also differs, not a setting: " + d.Setting, d.InFile, d.OnCamera});
    }
  }
  return out;
}

std::string ReportCsv(const std::vector<CameraResult>& results) {
  std::vector<ReportRow> rows;
  // Filled by position: Bus, Label, Result, NotAsked.
  for (const CameraResult& r : results) rows.push_back({{}, {}, r, {}});
  return ReportCsv(rows, ReportColumns::OneBus);
}

std::string ReportHeading(const ReportSource& source) {
  const std::string dot = " \u00B7 ";
  std::string line = "# Orvane";
  if (!source.Version.empty()) line += " " + source.Version;
  for (const std::string* part : {&source.When, &source.Port}) {
    if (!part->empty()) line += dot + *part;
  }
  for (const std::string& action : source.Actions) line += dot + action;
  // Quoted as a whole when an action holds a comma, and the line then starts with a quote before
  // the "#".
  return CsvField(line) + "\r\n";
}

}  // namespace cameras
