#pragma once
// The settings file (".dat"): the three settings blocks as text, one decimal byte value per
// line, each line ending with CR LF: the standard block's 29 bytes, the title block's 22,
// the privacy zone block's 18. No header, no checksum.
//
// Reading is more lenient than writing, so that files edited by hand load: a line ends at
// CR, LF or CR LF; the last line needs no end; a NUL character ends the text; a line may
// have blanks (spaces, tabs) and a sign in front of its digits, but nothing after them.
// Lines after the 69th are not looked at. If any of the first 69 lines is missing or not
// a whole number from 0 to 255 (an empty line included), the whole file is refused: this
// tool never writes another value, and one cut to its low 8 bits would reach the camera as
// another setting.
//
// Also here: which file Save and Save As write, and what the Filename box shows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/ByteArray.h"

inline constexpr std::size_t kDatLines = 69;

struct DatBlocks {
  ByteArray Std;
  ByteArray Title;
  ByteArray PZone;
};

// The file's text for the three blocks, every byte of each in order.
std::string DatText(const ByteArray& stdData, const ByteArray& titleData, const ByteArray& pzoneData);

// The blocks held by a file's bytes, in fresh storage (29, 22 and 18 bytes), or nullopt;
// then `reason`, if given, says what was found and where ("line 11: 300 is not a byte value
// (0–255)"), for the second line of a message.
std::optional<DatBlocks> ParseDat(std::string_view bytes, std::string* reason = nullptr);

// A path's parts. The folder part keeps its separator ("/a/b/" for "/a/b/c.dat", "" for a
// bare name); the file name part is what follows it. Windows builds also split at '\' and ':'.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);

// The file Save As writes for the name chosen in its dialog: ".dat" is added unless the name
// already ends with it, in any mix of upper and lower case ("cam1.DAT" stays as it is).
std::string SaveAsTarget(const std::string& chosen);

// Which file Save writes, and what the Filename box shows.
struct DatFileState {
  // The file last opened or saved; empty at start and after New, when Save asks for a name.
  std::string Path;

  void New() { Path.clear(); }
  // After a successful Open or Save As (the file actually read or written).
  void Opened(const std::string& path) { Path = path; }
  void Saved(const std::string& path) { Path = path; }

  // Where Save writes; empty: nowhere yet, Save asks as Save As does.
  const std::string& SaveTarget() const { return Path; }
  // The Filename box: the current file's name without its folder; "New.dat" while none.
  std::string BoxText() const { return Path.empty() ? "New.dat" : FileNameOf(Path); }
};
