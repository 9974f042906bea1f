#include "base/LineSession.h"

#include <utility>

#include "base/Delay.h"

namespace {

constexpr std::chrono::milliseconds kSafetyTick{250};

}  // namespace

LineSession::Hold::Hold(LineSession& session, std::string what, std::string whereToStop, bool canStop)
    : Session(session), Taken(!session.Held) {
  if (!Taken) return;
  Session.Held = true;
  Session.CanStop = canStop;
  Session.StopAsked = false;
  Session.What = std::move(what);
  Session.WhereToStop = std::move(whereToStop);
  Session.Progress.clear();
  emit Session.Changed();
}

LineSession::Hold::~Hold() {
  // A refused Hold leaves the state alone, since it belongs to the Hold that has the line.
  if (!Taken) return;
  Session.Held = false;
  Session.CanStop = true;
  Session.StopAsked = false;
  Session.What.clear();
  Session.WhereToStop.clear();
  Session.Progress.clear();
  emit Session.Changed();
}

void LineSession::Hold::Say(std::string progress) {
  if (!Taken || progress == Session.Progress) return;
  Session.Progress = std::move(progress);
  emit Session.Changed();
}

std::string LineSession::Text() const {
  if (!Held) return {};
  std::string text = What;
  if (!Progress.empty()) text += ": " + Progress;
  if (!WhereToStop.empty()) text += " \u2014 " + WhereToStop;
  return text;
}

bool LineSession::Wait(const LineWait& wait, std::uint32_t ms, const std::function<bool()>& done) {
  if (!CanStop) {
    if (wait) {
      bool early = false;
      wait(ms, done ? std::function<bool()>([&] { return early = done(); }) : std::function<bool()>());
      return early;
    }
    return Delay(ms, done);
  }
  // With nothing else to look at, Stop is all the wait has to hear of.
  const WakeOn onStop(this, &LineSession::StopRequested, !done);
  bool early = false;
  const auto ends = [this, &done, &early] {
    early = StopAsked || (done && done());
    return early;
  };
  if (wait) {
    wait(ms, ends);
  } else {
    // Nothing here looks at a flag from outside: told all by the signals, the wait looks
    // again only rarely, for safety.
    Delay(ms, ends, kSafetyTick);
  }
  return early;
}
