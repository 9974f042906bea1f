#pragma once
// Golden settings as a template: a file shared by many cameras (named for a bus or the whole
// site), with a camera's own settings on top of it. What a camera is set to and checked
// against is then one set of blocks, the file's with the camera's settings written in, so
// that apply, check and a dry run never disagree about what a camera should hold.
//
// A camera's settings are given by name and value as `orvane-cli set` takes them ("shutter",
// "AES"; "bright_day", "12") and checked by the same table and the same rule.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cameras/CameraBatch.h"
#include "cameras/Differences.h"
#include "cameras/SiteFile.h"
#include "files/DatFile.h"

namespace cameras {

// One NAME = VALUE of a camera's settings, checked; nullopt with `why` ("\"AEZ\" is not
// allowed: shutter takes ...") when the name or the value is none that `set` takes. A button
// (wb_push) holds no value and is refused too.
std::optional<SiteSetting> TemplateSetting(std::string_view name, std::string_view value, std::string& why);

// `base` with `settings` written into its standard block, in fresh storage.
DatBlocks WithSettings(const DatBlocks& base, const std::vector<SiteSetting>& settings);

// Marks the differences in `found` (file against camera) that stand for one of `settings`: what
// the camera should hold there is the site file's, not the golden file's (Difference::SiteSetting).
// Matched by register: a comparison names only the first of two settings on one (Color Killer
// for burst), and the byte is the site file's whichever of them it gave.
void MarkSiteSettings(std::vector<Difference>& found, const std::vector<SiteSetting>& settings);

// What an apply would change on a camera compared with what it holds now (a check's result,
// Found: file against camera), in the blocks an apply writes.
std::vector<Difference> WouldChange(const std::vector<Difference>& found, ApplyBlocks blocks);
// What the camera holds, then what an apply would give it.
std::string WouldChangeText(const Difference& d);

}  // namespace cameras
