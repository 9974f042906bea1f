#pragma once
// Reading and writing settings files. A failure gives the reason as "<path>: <why>", fit
// for the second line of a message.

#include <optional>
#include <string>

// Writes `text` to a temporary file beside `path` and renames it into place, so a failed
// write leaves an existing file as it was and never a truncated one.
bool WriteDatFile(const std::string& path, const std::string& text, std::string& reason);

// Settings files are far smaller; anything larger is refused unread.
inline constexpr long long kMaxDatFileSize = 1024 * 1024;

// The whole file's bytes. Only regular files up to kMaxDatFileSize are read: a FIFO, a device
// or a folder is refused without being opened.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string& reason);
