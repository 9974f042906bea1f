#include "cameras/CameraResult.h"

namespace cameras {

std::string ResultHeadline(const CameraResult& result) {
  switch (result.State) {
    case Status::NotDone: return "not done";
    case Status::BackedUp: return "backed up";
    case Status::Verified: return "applied, verified";
    case Status::Differs: return "applied, differs";
    case Status::NotVerified: return "applied, not verified";
    case Status::Same: return "same as the file";
    case Status::Different: return "differs";
    case Status::NoAnswer: return result.Reason.empty() ? "no answer" : "no answer: " + result.Reason;
    case Status::Failed: return "failed: " + result.Reason;
  }
  return {};
}

std::string ResultText(const CameraResult& result) {
  std::string text = ResultHeadline(result);
  if (result.State != Status::Differs && result.State != Status::Different) return text;
  const bool applied = result.State == Status::Differs;
  for (std::size_t i = 0; i < result.Found.size(); ++i) {
    text += i == 0 ? ": " : "; ";
    text += applied ? VerifyText(result.Found[i]) : CompareText(result.Found[i]);
  }
  return text;
}

}  // namespace cameras
