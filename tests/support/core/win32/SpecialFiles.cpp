#include "SpecialFiles.h"

#include <QFileInfo>
#include <QString>

// A program on Windows makes no FIFOs, needs a privilege for symbolic links and has no limit
// on the size of its files: each maker fails, and the tests that need one skip.
namespace testfiles {

bool HasSpecialFiles() { return false; }
bool MakeFifo(const std::string&) { return false; }
bool MakeSymlink(const std::string&, const std::string&) { return false; }
void PokeFifo(const std::string&) {}
std::string EndlessDevice() { return {}; }

Kind KindOf(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (info.isSymLink()) return Kind::Link;
  if (!info.exists()) return Kind::Missing;
  if (info.isDir()) return Kind::Folder;
  return info.isFile() ? Kind::Regular : Kind::Other;
}

FileSizeLimit::FileSizeLimit(std::uint64_t) {}
FileSizeLimit::~FileSizeLimit() = default;

}  // namespace testfiles
