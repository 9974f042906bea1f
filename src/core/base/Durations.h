#pragma once
// A duration as the user reads it in a message: whole seconds, rounded up, so that a limit of
// 2.5 s reads "3 s" and a short one never reads "0 s".

#include <chrono>
#include <cstdint>
#include <string>

inline std::int64_t WholeSecondsUp(std::chrono::milliseconds duration) { return (duration.count() + 999) / 1000; }

// "3 s"
inline std::string SecondsText(std::chrono::milliseconds duration) {
  return std::to_string(WholeSecondsUp(duration)) + " s";
}
