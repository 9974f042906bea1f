// Build-time helper: turns a PNG into the pixels the program loads its pictures from (width and
// height as 32-bit little-endian numbers, then premultiplied ARGB, 4 bytes a pixel, row by row).
// Reading such a file needs no decoding at start-up (the application icon alone has eight
// sizes, up to 256 pixels).
//
// Usage: orvane-icon-pixels IN.png OUT.pixels
#include <QFile>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvane-icon-pixels IN.png OUT.pixels\n");
    return 2;
  }
  const QImage image = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    std::fprintf(stderr, "orvane-icon-pixels: cannot read %s\n", argv[1]);
    return 1;
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "orvane-icon-pixels: cannot write %s\n", argv[2]);
    return 1;
  }
  const auto number = [&out](quint32 n) {
    const char bytes[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
    out.write(bytes, 4);
  };
  number(static_cast<quint32>(image.width()));
  number(static_cast<quint32>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) number(line[x]);
  }
  return out.error() == QFileDevice::NoError ? 0 : 1;
}
