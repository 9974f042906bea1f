#include "CliFixture.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace clitest {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void TwoBusCameras::StartCameras(const Bytes& std_, const Bytes& title) {
  Gate = std::make_unique<CamSimProcess>(std::vector<std::string>{"--id", "5", "--id", "7"});
  Yard = std::make_unique<CamSimProcess>(std::vector<std::string>{"--id", "1"});
  for (const int id : {5, 7}) PutIntoCamera(*Gate, id, std_, title);
  PutIntoCamera(*Yard, 1, std_, title);
}

void PutIntoCamera(const CamSimProcess& cam, int id, const Bytes& std_, const Bytes& title) {
  const int fd = open(cam.DevicePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  // The id goes out low byte first: 300 becomes 0x2C, 0x01.
  Bytes frames{0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256), 0xFF, 0x1B, 0x10};
  frames.insert(frames.end(), std_.begin(), std_.end());
  frames.insert(frames.end(), {0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256), 0xFF,
                               0x14, 0x11});
  frames.insert(frames.end(), title.begin(), title.end());
  ASSERT_EQ(write(fd, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
  tcdrain(fd);
  close(fd);
  ASSERT_TRUE(cam.WaitForBlocks(id, [&](const CamSimBlocks& b) { return b.Std == std_ && b.Title == title; }));
}

QJsonObject Json(const std::string& line) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  // EXPECT lets the test go on. An array such as [1] parses without an error but still fails here.
  EXPECT_TRUE(doc.isObject()) << "not a JSON object: " << line << " (" << error.errorString().toStdString() << ")";
  return doc.object();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> PacketsTo(const CamSimProcess& cam, int id) {
  // The blank after the number keeps id 5 from matching the lines of id 50.
  const std::string prefix = "id=" + std::to_string(id) + " packet ";
  std::vector<std::string> packets;
  for (const std::string& line : cam.TraceLines()) {
    if (line.rfind(prefix, 0) == 0) packets.push_back(line.substr(prefix.size()));
  }
  return packets;
}

CliRun CliOnCamSim::Cli(std::vector<std::string> args, CliOptions options) {
  if (Cam) args.insert(args.begin(), {"--port", Cam->DevicePath()});
  // Replaces any folder the caller put in the options.
  options.ConfigDir = Config();
  return RunCli(args, options);
}

}  // namespace clitest
