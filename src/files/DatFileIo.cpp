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

bool WriteDatFile(const std::string& path, const std::string& text, std::string& reason) {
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
  // Opening a FIFO or a device would wait for a writer or read without end; a settings file
  // is small and regular (a symbolic link to one counts).
  const QFileInfo info(QString::fromStdString(path));
  if (info.exists() && !info.isFile()) {
    reason = path + ": " + (info.isDir() ? "is a folder" : "not a regular file");
    return std::nullopt;
  }
  if (info.exists() && info.size() > kMaxDatFileSize) {
    reason = path + ": larger than 1 MiB, not a settings file";
    return std::nullopt;
  }
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    reason = Reason(path, file);
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    reason = Reason(path, file);
    return std::nullopt;
  }
  return bytes.toStdString();
}
