#pragma once
// The wait that paces the block transfers. It waits in a local event loop, so the window
// repaints, the logs update and the port's status poll goes on meanwhile; it sleeps between
// timer ticks rather than spinning.

#include <cstdint>
#include <functional>

// Waits at least `ms` milliseconds.
void Delay(std::uint32_t ms);

// Waits at most `ms` milliseconds, ending as soon as `done` returns true; `done` is asked at
// the start, every few milliseconds and once more at the end. An empty `done` waits the whole
// time. Returns whether `done` ended the wait.
bool Delay(std::uint32_t ms, const std::function<bool()>& done);
