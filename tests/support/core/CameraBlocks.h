#pragma once
// Blocks and settings files as the camera-list tests build and check them: the factory
// blocks with a few bytes changed, a title of a given text, a ".dat" text written out from
// the format on its own, and a file's whole text.

#include <QFile>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Blocks.h"

namespace camblocks {

using Bytes = std::vector<std::uint8_t>;

inline Bytes StdWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
  Bytes b = DefaultStdData().ToVector();
  for (const auto& [i, v] : changes) b.at(i) = v;
  return b;
}

inline Bytes TitleOf(const std::string& text) {
  Bytes b = DefaultTitleData().ToVector();
  for (std::size_t i = 0; i < text.size(); ++i) b.at(i) = static_cast<std::uint8_t>(text[i]);
  b.at(18) = static_cast<std::uint8_t>(text.size());
  return b;
}

inline std::string DatOf(std::initializer_list<Bytes> blocks) {
  std::string text;
  for (const Bytes& b : blocks)
    for (std::uint8_t v : b) text += std::to_string(v) + "\r\n";
  return text;
}

inline std::string ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "(missing)";
  return f.readAll().toStdString();
}

}  // namespace camblocks
