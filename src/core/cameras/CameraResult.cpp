/*
 * Words one camera's result for display and sums up an action's failures in one line. The state
 * picks the headline, joined with the reason where that state has one to give; the full text
 * starts from this headline and appends the differences. The summary filters the results through
 * the success test and gives each failure a short label, which for a general failure comes from
 * matching the start of its reason.
 */
#include "cameras/CameraResult.h"

#include <utility>

namespace cameras {

namespace {

// A failed camera's result in a word or two, for the summary line.
std::string ShortText(const CameraResult& r) {
  switch (r.State) {
    case Status::NoAnswer: return "no answer";
    case Status::Differs: return "differs";
    case Status::NotVerified: return "not verified";
    case Status::PartlyApplied: return "partly applied";
    case Status::Failed:
      // The reason begins with what came back (the reply's class, as the batch words it).
      for (const auto& [start, word] : {std::pair<const char*, const char*>{"answer cut short", "cut short"},
                                        {"incomplete", "cut short"},
                                        {"garbled", "garbled"},
                                        {"two answers overlapping", "two answers overlapping"},
                                        {"late answer", "late"},
                                        {"answer not understood", "not understood"},
                                        {"only our own echo", "no answer"},
                                        {"no answer", "no answer"}}) {
        // Searching at position 0 only makes this a prefix test: "garbled" later in a reason does
        // not count and ends as "failed". The prefixes follow the wording of the reasons, so a
        // reworded reason that matches none of them loses its detail here.
        if (r.Reason.rfind(start, 0) == 0) return word;
      }
      return "failed";
    // FailureSummary skips these states before it asks for a label, so the empty text stays out of
    // its list.
    default: return {};
  }
}

}  // namespace

std::string ResultHeadline(const CameraResult& result) {
  switch (result.State) {
    case Status::NotDone: return "not done";
    case Status::BackedUp: return "backed up";
    case Status::Verified: return "applied, verified";
    case Status::Differs: return "applied, differs";
    case Status::NotVerified: return "applied, not verified";
    case Status::PartlyApplied: return "partly applied: " + result.Reason;
    case Status::Same: return "same as the file";
    case Status::Different: return "differs";
    case Status::NoAnswer: return result.Reason.empty() ? "no answer" : "no answer: " + result.Reason;
    case Status::Failed: return "failed: " + result.Reason;
  }
  return {};
}

std::string ResultText(const CameraResult& result) {
  std::string text = ResultHeadline(result);
  const bool applied = result.State == Status::Differs || result.State == Status::Verified;
  if (result.State == Status::Differs || result.State == Status::Different) {
    for (std::size_t i = 0; i < result.Found.size(); ++i) {
      text += i == 0 ? ": " : "; ";
      text += applied ? VerifyText(result.Found[i]) : CompareText(result.Found[i]);
    }
  }
  // Added whatever the state, so even a verified camera can read "applied, verified; also differs,
  // not a setting: ...".
  if (!result.Apart.empty()) text += "; " + ApartText(result.Apart, applied ? VerifyText : CompareText);
  return text;
}

bool Succeeded(const CameraResult& result) {
  switch (result.State) {
    case Status::BackedUp:
    case Status::Verified:
    case Status::Same:
    case Status::Different: return true;
    default: return false;
  }
}

std::string FailureSummary(const std::vector<CameraResult>& results) {
  std::string list;
  std::size_t failed = 0;
  for (const CameraResult& r : results) {
    // Cameras not reached are no failures but stay in the total: one silent camera and then a
    // stop, out of six, gives "1 of 6 cameras failed".
    if (Succeeded(r) || r.State == Status::NotDone) continue;
    ++failed;
    list += (list.empty() ? "" : ", ") + std::to_string(r.Cam.Id) + " " + ShortText(r);
  }
  if (failed == 0) return {};
  return std::to_string(failed) + " of " + std::to_string(results.size()) + (results.size() == 1 ? " camera" : " cameras") +
         " failed: " + list;
}

}  // namespace cameras
