#pragma once
// orvane-cli on the simulated camera's line: camsim with the cameras a test asks for, a
// settings folder of the test's own, and ways to put blocks into a camera and to read the
// tool's JSON.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CamSim.h"
#include "CliProcess.h"

namespace clitest {

using Bytes = std::vector<std::uint8_t>;

// Puts blocks into camera `id` as any program on the line could: block frames written to the
// camsim device while no one else has it open.
void PutIntoCamera(const CamSimProcess& cam, int id, const Bytes& std_, const Bytes& title);

// The one JSON object of a line of output; an empty object (and a test failure) if the
// line is no JSON object.
QJsonObject Json(const std::string& line);
std::vector<std::string> Lines(const std::string& text);

// Trace lines of the packets camsim got, for `id`: "A1 05 00 10 00 00 00 00 55".
std::vector<std::string> PacketsTo(const CamSimProcess& cam, int id);

class CliOnCamSim : public ::testing::Test {
protected:
  void StartCam(std::vector<std::string> args) { Cam = std::make_unique<CamSimProcess>(std::move(args)); }
  // orvane-cli with --port on the camera and the test's settings folder.
  CliRun Cli(std::vector<std::string> args, CliOptions options = {});
  std::string Config() const { return ConfigDir.path().toStdString(); }
  std::string TempPath(const char* name) const { return Files.filePath(name).toStdString(); }

  std::unique_ptr<CamSimProcess> Cam;
  QTemporaryDir ConfigDir;
  QTemporaryDir Files;
};

// A site's two buses as the site tests have them: cameras 5 and 7 on the gate's camsim, 1 on
// the yard's, with a folder and a settings folder of the test's own.
class TwoBusCameras : public ::testing::Test {
protected:
  // Starts both camsims, every camera holding `std_` and `title`.
  void StartCameras(const Bytes& std_, const Bytes& title);

  std::unique_ptr<CamSimProcess> Gate;
  std::unique_ptr<CamSimProcess> Yard;
  QTemporaryDir Dir;
  QTemporaryDir Config;
};

// A file's bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);

}  // namespace clitest
