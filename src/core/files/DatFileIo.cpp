#include "files/DatFileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

namespace {

std::string Reason(const std::string& path, const QFileDevice& file) {
  return path + ": " + file.errorString().toStdString();
}

}  // namespace

bool NameAsGiven(const std::string& path, std::string& reason) {
  if (QString::fromStdString(path).toStdString() == path) return true;
  reason = path + ": the name is not UTF-8 text; file names are taken in UTF-8 only";
  return false;
}

bool WritableTarget(const std::string& path, std::string& reason) {
  if (!NameAsGiven(path, reason)) return false;
  // QFileInfo follows symbolic links: a link to a file is a file here.
  const QFileInfo info(QString::fromStdString(path));
  if (info.exists() && !info.isFile()) {
    reason = path + ": " + (info.isDir() ? "a folder" : "not a regular file") + ", not replaced";
    return false;
  }
  return true;
}

bool WriteDatFile(const std::string& path, const std::string& text, std::string& reason) {
  if (!WritableTarget(path, reason)) return false;
  QSaveFile file(QString::fromStdString(path));
  // Never fall back to writing the file in place (the default, but it is the point here).
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    reason = Reason(path, file);
    return false;
  }
  // Every byte must be on disk before the rename: Qt 6.4's commit() renames the temporary
  // file into place even when its own final flush fails (a full disk), so the flush is done
  // and checked here, and a failure leaves the temporary file to be removed unrenamed.
  const auto size = static_cast<qint64>(text.size());
  if (file.write(text.data(), size) != size || !file.flush()) {
    reason = Reason(path, file);
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    reason = Reason(path, file);
    return false;
  }
  return true;
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::string& reason) {
  constexpr long long maxBytes = kMaxSettingsFileBytes;
  if (!NameAsGiven(path, reason)) return std::nullopt;
  const QFileInfo info(QString::fromStdString(path));
  // A name that is not there goes on to the open, which gives the system's reason.
  if (info.exists() && !info.isFile()) {
    reason = path + ": not a regular file";
    return std::nullopt;
  }
  const auto tooLarge = [&] { reason = path + ": larger than 1 MiB, not a settings file"; };
  if (info.exists() && info.size() > maxBytes) {
    tooLarge();
    return std::nullopt;
  }
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    reason = Reason(path, file);
    return std::nullopt;
  }
  // It may have grown since it was looked at: never more than one byte past the limit.
  const QByteArray bytes = file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    reason = Reason(path, file);
    return std::nullopt;
  }
  if (bytes.size() > maxBytes) {
    tooLarge();
    return std::nullopt;
  }
  return bytes.toStdString();
}

bool FileExists(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  return info.exists() && !info.isDir();
}
