#pragma once
// What the main window's last action says once a step of a side window has ended: what was
// done, not what was running. Plain functions of plain values.
#include <string>
#include <vector>

#include "cameras/CameraResult.h"
#include "cameras/SiteRun.h"
#include "discovery/BusCheck.h"
#include "discovery/BusScan.h"

namespace ending {

// "Camera list: backed up 3 cameras", "Camera list: compared 3 cameras with cam.dat, 1
// differs", "Camera list: stopped; applied cam.dat to 1 of 3 cameras; 1 of 3 cameras failed:
// 5 no answer". `from`: the file applied or compared with; `where`: "site Depot" or empty;
// `cutShort`: how the action ended short of its end ("stopped", "the port failed"), or empty.
std::string CameraListText(cameras::SiteAction action, const std::string& from, const std::string& where,
                           const std::string& cutShort, const std::vector<cameras::CameraResult>& results);

// "Check Bus: Camera 3 runs at 4800 bps, not at 9600 bps."; "Check Bus: stopped; ..."
std::string CheckBusText(const check::Report& report);

// What a scan found, counted in cameras, not answers: "3 cameras, at 4800 bps; their answers
// at 9600 bps were garbled", "no camera".
std::string FoundText(const std::vector<scan::Hit>& hits);

}  // namespace ending
