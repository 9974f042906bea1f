#pragma once
// Reading and writing settings files. A failure gives the reason as "<path>: <why>", fit
// for the second line of a message.

#include <optional>
#include <string>

// Writes `text` to a temporary file beside `path` and renames it into place, so a failed
// write leaves an existing file as it was and never a truncated one.
bool WriteDatFile(const std::string& path, const std::string& text, std::string& reason);

// The whole file's bytes.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string& reason);
