#pragma once
// Reading and writing settings files. A failure gives the reason as "<path>: <why>", fit
// for the second line of a message.

#include <optional>
#include <string>

// Writes `text` to a temporary file beside `path` and renames it into place, so a failed
// write leaves an existing file as it was and never a truncated one. A target that is there
// and is no regular file (a device, a FIFO, a folder) is refused: the rename would put a file
// in its place. A symbolic link to a file is written through: its target is replaced, the
// link stays.
bool WriteDatFile(const std::string& path, const std::string& text, std::string& reason);

// Whether a name reaches the file system byte for byte. Names go through Qt's file functions
// as UTF-8; one that is not UTF-8 would be rewritten into another name, so it is refused
// rather than another file read or written.
bool NameAsGiven(const std::string& path, std::string& reason);

// Whether WriteDatFile may write `path`: it is not there yet, or it is a regular file (or a
// link to one), and its name is as given. Writers check it before they ask a camera for what
// they would write.
bool WritableTarget(const std::string& path, std::string& reason);

// Settings files are a few hundred bytes; anything near this is something else.
inline constexpr long long kMaxSettingsFileBytes = 1024 * 1024;

// The whole file's bytes. Only a regular file of at most 1 MiB, by a name as given, is read; anything else (a
// folder, a FIFO that would block, a device that never ends) is refused before a byte is
// read.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string& reason);

// Whether a file (not a folder) of this name is there: Save As asks before replacing it.
bool FileExists(const std::string& path);
