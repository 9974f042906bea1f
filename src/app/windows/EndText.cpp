/*
 * Turns the outcome of a camera-list action, a bus check or a scan into one line of text. The
 * functions keep no state: they count over the results they are given and join the clauses that
 * apply, leaving out the empty ones. Failures and odd answers come after the main statement, so
 * the line starts with what was achieved.
 */
#include "windows/EndText.h"

#include <algorithm>
#include <map>
#include <set>

namespace ending {

namespace {

std::string Cameras(std::size_t n) { return std::to_string(n) + (n == 1 ? " camera" : " cameras"); }

// "3 cameras", or "2 of 3 cameras" where not all did it.
std::string Some(std::size_t done, std::size_t all) {
  // With 0 of 0 this gives "0 cameras", since the two counts are equal.
  return done == all ? Cameras(all) : std::to_string(done) + " of " + Cameras(all);
}

}  // namespace

std::string CameraListText(cameras::SiteAction action, const std::string& from, const std::string& where,
                           const std::string& cutShort, const std::vector<cameras::CameraResult>& results) {
  const std::size_t all = results.size();
  const auto count = [&results](auto&& pred) {
    return static_cast<std::size_t>(std::count_if(results.begin(), results.end(), pred));
  };
  const std::size_t done = count([](const cameras::CameraResult& r) { return cameras::Succeeded(r); });
  std::string what;
  switch (action) {
    case cameras::SiteAction::BackUp: what = "backed up " + Some(done, all); break;
    case cameras::SiteAction::Apply: what = "applied " + from + " to " + Some(done, all); break;
    case cameras::SiteAction::Check: {
      what = "compared " + Some(done, all) + " with " + from;
      const std::size_t differ = count([](const cameras::CameraResult& r) { return r.State == cameras::Status::Different; });
      // With nothing compared, `differ` is 0 as well, and the text would claim "all the same";
      // hence the test on `done`.
      if (done > 0) what += differ == 0 ? ", all the same" : ", " + std::to_string(differ) + (differ == 1 ? " differs" : " differ");
      break;
    }
    // A scan names the number asked, not the number that succeeded; those that failed appear only
    // in the summary added below.
    case cameras::SiteAction::Scan: what = "asked " + Cameras(all); break;
  }
  std::string text = "Camera list: ";
  if (!where.empty()) text += where + ": ";
  if (!cutShort.empty()) text += cutShort + "; ";
  text += what;
  if (const std::string failed = cameras::FailureSummary(results); !failed.empty()) text += "; " + failed;
  return text;
}

std::string CheckBusText(const check::Report& report) {
  std::string text = "Check Bus: ";
  switch (report.Ended) {
    case check::End::Finished: break;
    case check::End::Stopped: text += "stopped; "; break;
    case check::End::PortFailed: text += "the port failed; "; break;
    // A check that was busy returns here, before the causes are looked at.
    case check::End::Busy: return text + "not run, another step holds the line";
  }
  if (report.Causes.empty()) return text + "nothing to say";
  return text + report.Causes.front().What;
}

std::string FoundText(const std::vector<scan::Hit>& hits) {
  // IDs are kept in sets, so a camera that answered at both speeds counts once.
  std::set<int> ids;
  std::map<int, std::set<int>> wholeAt;                   // speed -> the IDs that answered whole there
  std::map<int, std::set<std::string>> otherwiseAt;       // speed -> what the other answers were
  for (const scan::Hit& h : hits) {
    ids.insert(h.Id);
    if (h.Class == ReplyClass::Complete || h.Class == ReplyClass::EchoThenReply) {
      wholeAt[static_cast<int>(h.Speed)].insert(h.Id);
    } else {
      otherwiseAt[static_cast<int>(h.Speed)].insert(ClassName(h.Class));
    }
  }
  if (ids.empty()) return "no camera";
  std::string text = Cameras(ids.size());
  std::string speeds;
  for (const auto& [speed, at] : wholeAt) {
    if (!speeds.empty()) speeds += ", ";
    speeds += std::to_string(speed) + " bps";
    // The count per speed appears only when there are several speeds. IDs 1 and 2 whole at 4800
    // and ID 3 at 9600 give "3 cameras, at 4800 bps (2), 9600 bps (1)".
    if (wholeAt.size() > 1) speeds += " (" + std::to_string(at.size()) + ")";
  }
  if (!speeds.empty()) text += ", at " + speeds;
  for (const auto& [speed, what] : otherwiseAt) {
    std::string words;
    for (const std::string& w : what) words += (words.empty() ? "" : " or ") + w;
    text += std::string("; ") + (ids.size() == 1 ? "its answers" : "their answers") + " at " + std::to_string(speed) +
            " bps were " + words;
  }
  return text;
}

}  // namespace ending
