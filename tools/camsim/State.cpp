/*
 * Renders the bus's blocks as text and puts text on disk by way of a temporary file and a rename.
 * The two functions are separate so that the caller can compare texts and skip the write when
 * nothing changed.
 */
#include "camsim/State.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "camsim/Trace.h"

namespace camsim {

std::string StateText(const Bus& bus) {
  static const struct {
    BlockType type;
    const char* name;
  } blocks[] = {{BlockType::Standard, "std"}, {BlockType::Title, "title"}, {BlockType::Privacy, "pzone"}};
  std::string text;
  for (const Camera& camera : bus.Cameras()) {
    for (const auto& b : blocks) {
      text += "id=" + std::to_string(camera.Id()) + " " + b.name + " " + Hex(camera.Block(b.type));
      text += '\n';
    }
  }
  return text;
}

bool WriteStateFile(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) {
    error = temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved because fclose may overwrite errno.
  const int writeErrno = errno;
  // Buffered bytes may reach the disk only here, so a full disk can show up after fwrite
  // succeeded.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = temp + ": " + std::strerror(written ? errno : writeErrno);
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    // The message is built first, as remove may change errno.
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace camsim
