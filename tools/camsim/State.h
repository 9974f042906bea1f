#pragma once
// The state file: every camera's three blocks as camsim holds them, rewritten whenever one
// of them changes, so a test can see what a camera was told without asking it. One line
// per camera and block, cameras in the order of --id, blocks standard, title, privacy zone:
//   id=5 std 00 01 00 00 01 05 13 08 ... 55
//   id=5 title 00 00 ... 55
//   id=5 pzone 00 00 ... 55
// Bytes are two-digit uppercase hex, single spaces between.

#include <string>

#include "camsim/Camera.h"

namespace camsim {

std::string StateText(const Bus& bus);

// Writes `text` to PATH.tmp and renames it to PATH, so a reader sees the old state or the
// new one, never a half-written file. False with `error` set on failure.
bool WriteStateFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace camsim
