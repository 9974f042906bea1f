#pragma once
// One camera of the camera list and what an action did with it, with the texts the list and
// the report show. Plain C++.

#include <string>
#include <vector>

#include "cameras/Differences.h"

namespace cameras {

struct Camera {
  int Id = 0;
  int Speed = 9600;  // bps
  bool operator==(const Camera&) const = default;
};

enum class Status {
  NotDone,        // not reached: stopped, or the port failed before
  BackedUp,       // both blocks read and saved
  Verified,       // applied and read back equal
  Differs,        // applied, but the camera holds something else
  NotVerified,    // applied (every chosen block went out), but not read back: stopped, or the port failed
  PartlyApplied,  // some chosen blocks went out, not all (Reason: which, and why it ended)
  Same,           // compared: as in the file
  Different,      // compared: differs from the file
  NoAnswer,       // the camera did not answer
  Failed,         // see Reason
};

struct CameraResult {
  Camera Cam;
  Status State = Status::NotDone;
  std::string File;    // the file written (back up) or used (apply, compare); empty before
  std::string Reason;  // Failed: why, for "failed: <reason>"; NoAnswer: what came instead, if anything;
                       // PartlyApplied: "title block only (stopped)"
  std::vector<Difference> Found;  // Differs and Different: the settings, file against camera
  std::vector<Difference> Apart;  // bytes with no setting that differ, whatever the result
  int ReplyMs = -1;  // the standard block's answer: from the request sent to the answer whole; -1 without one
};

// The list's "Result" text: "applied, verified", "applied, differs: Shutter AES → 1/250
// (camera); AGC 30 dB → 34 dB (camera)", "differs: AGC: 30 dB in the file, 34 dB on the
// camera", "partly applied: title block only (stopped)", "no answer", "failed: <reason>",
// "not done"; bytes with no setting that differ follow as "; also differs, not a setting: …".
std::string ResultText(const CameraResult& result);
// The same without the differences ("applied, differs"), for the report's rows.
std::string ResultHeadline(const CameraResult& result);

// Whether an action did what it was asked for with this camera: backed up, applied and
// verified, or compared (same or not). Not reached counts as neither.
bool Succeeded(const CameraResult& result);
// One line for the end of an action with failures: "2 of 6 cameras failed: 9 no answer,
// 12 cut short"; empty when none failed.
std::string FailureSummary(const std::vector<CameraResult>& results);

}  // namespace cameras
