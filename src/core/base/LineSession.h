#pragma once
// One long step on a line at a time: a transfer, a bus scan, a camera batch, a command of
// the command-line tool. A step takes the line for as long as it runs (a Hold, given back
// at its end, exceptions included) and is refused while another holds it; it waits through
// the session, so that Stop ends any wait at once; and it says what it does, so the window
// can show the line busy (what runs, how far, where to stop it) rather than be deaf.
//
//   LineSession::Hold hold(session, "Camera list", "Stop is in the camera list");
//   if (!hold) return Busy;                  // another step has the line
//   hold.Say("backing up 3 of 14");
//   session.Wait(hooks.Wait, 200, [&] { return replyIsThere(); });
//   if (session.Stopping()) ...
//
// Every step reports the same things through the same hooks (LineHooks); its own extras
// (progress, results) come on top.

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

#include "base/ByteArray.h"

// Waits `ms` milliseconds while the application goes on; ends early once `done` (when not
// empty) returns true. Tests give a fake clock.
using LineWait = std::function<void(std::uint32_t ms, const std::function<bool()>& done)>;

struct LineHooks {
  std::function<void(const ByteArray&)> LogRequest;   // a command packet or block request sent
  std::function<void(const ByteArray&)> LogFrame;     // a block frame sent
  std::function<void(const ByteArray&)> LogReceived;  // the bytes of one read
  LineWait Wait;                                      // empty: Delay
};

class LineSession : public QObject {
  Q_OBJECT

public:
  explicit LineSession(QObject* parent = nullptr) : QObject(parent) {}

  class Hold {
  public:
    // `what` names the step ("Read Data", "Camera list"); `whereToStop` tells the user how
    // to end it early ("Stop is in the camera list"). A step that cannot be stopped (a
    // transfer) waits without asking whether Stop was asked.
    Hold(LineSession& session, std::string what, std::string whereToStop = {}, bool canStop = true);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // False: another step holds the line, and this one must do nothing.
    explicit operator bool() const { return Taken; }
    // How far the step is ("backing up 3 of 14").
    void Say(std::string progress);

  private:
    LineSession& Session;
    bool Taken;
  };

  bool Busy() const { return Held; }
  // "Camera list: backing up 3 of 14 — Stop is in the camera list"; empty while free.
  std::string Text() const;

  // Waits through `wait` (empty: Delay) up to `ms`, ending early when `done` holds or Stop
  // was asked (for a step that can be stopped); true when it ended early.
  bool Wait(const LineWait& wait, std::uint32_t ms, const std::function<bool()>& done = {});
  // Ends the step that holds the line at its next wait or look at Stopping.
  void Stop() {
    if (!Held || StopAsked) return;
    StopAsked = true;
    emit StopRequested();
  }
  bool Stopping() const { return StopAsked; }

signals:
  // Taken, given back, or a new word on how far the step is.
  void Changed();
  // Stop was asked: a wait under way ends now.
  void StopRequested();

private:
  bool Held = false;
  bool CanStop = true;
  bool StopAsked = false;
  std::string What;
  std::string WhereToStop;
  std::string Progress;
};
