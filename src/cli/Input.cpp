// Input files for the commands: a path, or "-" for standard input (a pipe from another
// orvane-cli: get | set --from-file -, read -o - | write -).
#include <iostream>
#include <iterator>

#include "cli/Commands.h"
#include "files/DatFile.h"
#include "files/DatFileIo.h"

namespace cli {

std::optional<std::string> ReadInput(const std::string& file, std::string& reason) {
  if (file != "-") return ReadFileBytes(file, reason);
  constexpr std::size_t maxBytes = kMaxSettingsFileBytes;
  std::string bytes;
  char buffer[4096];
  // Never more than one byte past the limit, however much the pipe holds.
  while (bytes.size() <= maxBytes && std::cin.read(buffer, sizeof buffer).gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
  }
  if (std::cin.bad()) {
    reason = "standard input: cannot be read";
    return std::nullopt;
  }
  if (bytes.size() > maxBytes) {
    reason = "standard input: larger than 1 MiB";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace cli
