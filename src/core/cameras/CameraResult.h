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
  NotDone,      // not reached: stopped, or the port failed before
  BackedUp,     // both blocks read and saved
  Verified,     // applied and read back equal
  Differs,      // applied, but the camera holds something else
  NotVerified,  // applied (some block went out), but stopped before it was read back
  Same,         // compared: as in the file
  Different,    // compared: differs from the file
  NoAnswer,     // the camera did not answer
  Failed,       // see Reason
};

struct CameraResult {
  Camera Cam;
  Status State = Status::NotDone;
  std::string File;    // the file written (back up) or used (apply, compare); empty before
  std::string Reason;  // Failed: why, for "failed: <reason>"; NoAnswer: what came instead, if anything
  std::vector<Difference> Found;  // Differs and Different: file against camera
};

// The list's "Result" text: "applied, verified", "applied, differs: Shutter AES → 1/250
// (camera); AGC 30 dB → 34 dB (camera)", "differs: AGC: 30 dB in the file, 34 dB on the
// camera", "no answer", "failed: <reason>", "not done".
std::string ResultText(const CameraResult& result);
// The same without the differences ("applied, differs"), for the report's rows.
std::string ResultHeadline(const CameraResult& result);

}  // namespace cameras
