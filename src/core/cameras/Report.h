#pragma once
// The camera list as a CSV report (RFC 4180: fields quoted where they hold a comma, a quote
// or a line break, quotes doubled, CR LF after every record; UTF-8 without a byte order mark).
// A header, then one record per camera and difference: a camera without differences has one
// record with the last three fields empty. A byte with no setting that differs has a record of
// its own, its Setting field starting "also differs, not a setting: ". Plain C++.

#include <string>
#include <string_view>
#include <vector>

#include "cameras/CameraResult.h"

namespace cameras {

// One field as RFC 4180 writes it.
std::string CsvField(std::string_view text);

// "ID,Speed,Result,File,Setting,In the file,On the camera" and the records below it.
std::string ReportCsv(const std::vector<CameraResult>& results);

}  // namespace cameras
