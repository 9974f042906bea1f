#pragma once
// No exception may cross Qt's event loop. Every handler is connected through Guarded(): an
// exception ends the handler, is shown in the standard error box, and the application goes
// on; whatever the handler changed before stays changed.

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/MessageService.h"

// The error box ends a message with a full stop, as the application's error display always has.
inline std::string WithFullStop(std::string text) {
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

inline void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    Messages().ShowError(WithFullStop(e.what()));
  } catch (...) {
    Messages().ShowError("Unknown error");
  }
}

// Wraps a handler for connect(); the signal's arguments are not passed on (handlers read
// what they need from their controls).
template <class Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)] { RunGuarded(handler); };
}
