#include "cameras/SiteRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "base/Delay.h"
#include "base/MessageService.h"
#include "cameras/Templates.h"
#include "capture/LineCapture.h"
#include "comm/Comm.h"
#include "comm/SerialPort.h"
#include "protocol/Blocks.h"

namespace cameras {

namespace {

// How often the caller's thread asks its stop question (the buses' news wakes it by itself).
constexpr int kStopPollMs = 100;

using Poster = std::function<void(std::function<void()>)>;

// The one device of a bus, whatever port name the component asks for ("COM1"): the buses
// must not share the program's COM1/COM2 mapping.
class BusLine final : public serial::Services {
public:
  BusLine(std::string device, serial::Services& under) : Device(std::move(device)), Under(under) {}
  std::unique_ptr<serial::Port> Open(const std::string& /*name*/, std::string& reason) override {
    return Under.Open(Device, reason);
  }

private:
  std::string Device;
  serial::Services& Under;
};

// Where a bus's port component says what happened: kept for the bus's result and passed on.
class BusMessages final : public MessageService {
public:
  explicit BusMessages(std::function<void(const std::string&)> said) : Said(std::move(said)) {}

  // A bus's run ends with its port: a line that went away is not waited for, so the
  // component's promise to reopen it is no part of what the bus says.
  void ShowMessage(const std::string& text) override { Said(serial::WithoutReopenNote(text)); }
  void ShowError(const std::string& text) override { Said(serial::WithoutReopenNote(text)); }

private:
  std::function<void(const std::string&)> Said;
};

// The bus's writes and reads, handed to the caller's thread as they happen, and passed on to
// the tap under it (a capture into a file), which keeps seeing everything it saw before.
class TrafficTap final : public serial::LineTap {
public:
  TrafficTap(std::function<void(BusTraffic)> post, serial::LineTap* under) : PostBack(std::move(post)), Under(under) {}

  void Wrote(const std::uint8_t* bytes, std::size_t count) override {
    Tell(true, bytes, count);
    if (Under) Under->Wrote(bytes, count);
  }
  void Received(const std::uint8_t* bytes, std::size_t count) override {
    Tell(false, bytes, count);
    if (Under) Under->Received(bytes, count);
  }
  void Rts(bool on) override {
    if (Under) Under->Rts(on);
  }
  void Errors(std::uint32_t flags) override {
    if (Under) Under->Errors(flags);
  }

private:
  void Tell(bool sent, const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    QElapsedTimer now;
    now.start();
    PostBack({sent, std::vector<std::uint8_t>(bytes, bytes + count), now.msecsSinceReference()});
  }

  std::function<void(BusTraffic)> PostBack;
  serial::LineTap* Under;
};

DatBlocks Fresh(const DatBlocks& b) {
  return {ByteArray(b.Std.ToVector()), ByteArray(b.Title.ToVector()), ByteArray(b.PZone.ToVector())};
}

// One bus, on its own thread, from its port's opening to its closing.
class BusWork {
public:
  BusWork(const SiteBus& bus, std::size_t index, const SiteJob& job, std::string device,
          serial::Services& services, const std::atomic<bool>& stop, LineSession& site, Poster post,
          const SiteHooks& hooks)
      : Bus(bus), Index(index), Job(job), Line(std::move(device), services), StopFlag(stop), PostBack(std::move(post)),
        Hooks(hooks) {
    // Stop for the site is Stop for this bus's step: it reaches this thread as an event and
    // ends the wait under way at once, so no wait has to look at a flag on a clock tick.
    QObject::connect(&site, &LineSession::StopRequested, &Session, [this] { Session.Stop(); });
    // The golden files as this thread's own: ByteArray storage is not to be shared across.
    for (const auto& [path, blocks] : job.Golden) Golden.emplace(path, Fresh(blocks));
  }

  BusResult Run() {
    BusResult result;
    for (const SiteCamera& c : Bus.Cameras) {
      SiteCameraResult r;
      r.Bus = Index;
      r.Label = c.Label;
      r.Result.Cam = {c.Id, Bus.Speed};
      result.Cameras.push_back(std::move(r));
    }
    BusMessages messages([this, &result](const std::string& text) {
      result.Messages.push_back(text);
      Post([hooks = &Hooks, index = Index, text] {
        if (hooks->Message) hooks->Message(index, text);
      });
    });
    // Made before the port component, so it sees the port's last RTS switch as it closes.
    std::unique_ptr<capture::FileTap> captured;
    if (!Job.CaptureFolder.empty()) {
      const QString path = QDir(QString::fromStdString(Job.CaptureFolder)).filePath(QString::fromStdString(Bus.Name) + ".pcapng");
      captured = std::make_unique<capture::FileTap>(path.toStdString(), Bus.Port);
      if (captured->File().Failed()) messages.ShowMessage("Save File Error\n" + captured->File().Failure());
    }
    serial::LineTap* capturing = captured && !captured->File().Failed() ? &captured->Tap() : nullptr;
    // Made before the port component too, for the same reason.
    std::unique_ptr<TrafficTap> traffic;
    if (Hooks.Traffic) {
      traffic = std::make_unique<TrafficTap>(
          [this](BusTraffic t) {
            Post([hooks = &Hooks, index = Index, t = std::move(t)] { hooks->Traffic(index, t); });
          },
          capturing);
    }
    TComm comm(nullptr, &Line);
    if (traffic) {
      comm.Line().SetTap(traffic.get());
    } else if (capturing) {
      comm.Line().SetTap(capturing);
    }
    comm.SetMessages(&messages);
    comm.SetBaudRate(Bus.Speed);
    comm.Line().SetDirection(Bus.Direction.Over(Job.Direction));
    comm.SetRTSStatus(true);
    comm.SetPortOpen(true);
    // A refused speed is said by the component; cameras asked at another speed would be lost.
    if (!comm.PortOpen() || comm.Line().LastOpen().What == serial::Result::Kind::Refused) {
      if (comm.PortOpen()) comm.SetPortOpen(false);
      result.End = BusEnd::Unreachable;
      return result;
    }
    if (Job.Action == SiteAction::Scan) {
      Scan(comm, result);
    } else {
      Cameras(comm, result);
    }
    if (comm.PortOpen()) {
      comm.SetRTSStatus(true);
      comm.SetPortOpen(false);
    }
    return result;
  }

private:
  // What is posted runs on the caller's thread, maybe after this object is gone: it takes
  // copies, and the hooks, which outlive every bus.
  void Post(std::function<void()> f) { PostBack(std::move(f)); }

  void Progress(const std::string& step) {
    Post([hooks = &Hooks, index = Index, step] {
      if (hooks->Progress) hooks->Progress(index, step);
    });
  }

  void Scan(TComm& comm, BusResult& result) {
    scan::Hooks hooks;
    hooks.Report = [this](const scan::Progress& p) {
      Progress("ID " + std::to_string(p.Id) + " of " + std::to_string(Job.FromId) + " to " + std::to_string(Job.ToId) +
               "; found " + std::to_string(p.Found));
    };
    hooks.Found = [this](const scan::Hit& hit) {
      Post([hooks = &Hooks, index = Index, hit] {
        if (hooks->Found) hooks->Found(index, hit);
      });
    };
    scan::BusScan scanner(comm, hooks, &Session);
    scan::Options options;
    options.FromId = Job.FromId;
    options.ToId = Job.ToId;
    options.WaitMs = Job.ScanWaitMs;
    options.Speeds = {Bus.Speed};
    const scan::Result found = scanner.Run(options);
    result.Hits = found.Hits;
    switch (found.End) {
      case scan::Outcome::Finished: result.End = BusEnd::Finished; break;
      case scan::Outcome::Stopped: result.End = BusEnd::Stopped; break;
      default: result.End = BusEnd::PortFailed; break;
    }
  }

  void Cameras(TComm& comm, BusResult& result) {
    const std::size_t count = Bus.Cameras.size();
    std::size_t number = 0;
    BatchHooks hooks;
    hooks.Progress = [this, &number, count](const BatchProgress& p) {
      BatchProgress mine = p;
      mine.Number = number;
      mine.Count = count;
      Progress(ProgressText(mine));
    };
    CameraBatch batch(comm, hooks, &Session, Bus.WaitMs > 0 ? Bus.WaitMs : Job.ReplyWaitMs);
    const std::string folder =
        QDir(QString::fromStdString(Job.Folder)).filePath(QString::fromStdString(Bus.Name)).toStdString();
    const ByteArray pzone = DefaultPZoneData();

    for (std::size_t i = 0; i < count; ++i) {
      if (StopFlag.load()) {
        result.End = BusEnd::Stopped;
        break;
      }
      number = i + 1;
      SiteCameraResult& r = result.Cameras[i];
      const SiteCamera& camera = Bus.Cameras[i];
      const std::vector<Camera> one{r.Result.Cam};
      BatchResult done;
      if (Job.Action == SiteAction::BackUp) {
        done = batch.BackUp(one, folder, pzone);
      } else if (camera.Golden.empty()) {
        r.NoGolden = true;
        Finished(i, r);
        continue;
      } else if (Job.Action == SiteAction::Apply) {
        done = batch.Apply(one, TargetOf(camera), camera.Golden, Job.Blocks);
      } else {
        done = batch.Compare(one, TargetOf(camera), camera.Golden);
      }
      if (!done.Results.empty()) r.Result = done.Results.front();
      if (Job.Action != SiteAction::BackUp) MarkSiteSettings(r.Result.Found, camera.Settings);
      if (Job.Action == SiteAction::Check) SplitOtherBytes(r);
      Finished(i, r);
      if (done.End == BatchEnd::Stopped) {
        result.End = BusEnd::Stopped;
        break;
      }
      if (done.End == BatchEnd::PortFailed || done.End == BatchEnd::Busy) {
        result.End = BusEnd::PortFailed;
        // Every camera after it is not done either, and each is said, not only the one
        // the port failed under.
        for (std::size_t j = i + 1; j < count; ++j) Finished(j, result.Cameras[j]);
        break;
      }
    }
    Progress("done");
  }

  // What the camera is to hold: its golden file, with its own settings from the site file on
  // top; written by Apply and compared by Check alike.
  DatBlocks TargetOf(const SiteCamera& camera) const {
    const DatBlocks& golden = Golden.at(camera.Golden);
    return camera.Settings.empty() ? golden : WithSettings(golden, camera.Settings);
  }

  // A check judges as every comparison does (Differences.h): the bytes no setting stands for
  // are apart already, and a camera with only those is the same as its file. They are shown
  // only when asked for (--all-bytes), so they leave the result's text.
  static void SplitOtherBytes(SiteCameraResult& r) {
    r.OtherBytes = std::move(r.Result.Apart);
    r.Result.Apart.clear();
  }

  void Finished(std::size_t i, const SiteCameraResult& r) {
    Post([hooks = &Hooks, index = Index, i, r] {
      if (hooks->Done) hooks->Done(index, i, r);
    });
  }

  const SiteBus& Bus;
  const std::size_t Index;
  const SiteJob& Job;
  BusLine Line;
  LineSession Session;  // the bus's steps, one at a time
  const std::atomic<bool>& StopFlag;
  Poster PostBack;
  const SiteHooks& Hooks;
  std::map<std::string, DatBlocks> Golden;
};

}  // namespace

std::optional<std::map<std::string, DatBlocks>> LoadGoldenFiles(const Site& site, std::string& reason) {
  std::map<std::string, DatBlocks> files;
  for (const SiteBus& bus : site.Buses) {
    for (const SiteCamera& camera : bus.Cameras) {
      if (camera.Golden.empty() || files.count(camera.Golden) != 0) continue;
      std::optional<DatBlocks> blocks = LoadSettingsFile(camera.Golden, reason);
      if (!blocks) return std::nullopt;
      files.emplace(camera.Golden, std::move(*blocks));
    }
  }
  return files;
}

bool ChangesByItself(const Difference& d) {
  // The comparison's own rule, for one difference: standard-block bytes with no setting.
  return d.InBlock == Block::Standard && d.Name.empty();
}

std::string BusDevice(const SiteBus& bus) { return serial::Devices().DeviceFor(bus.Port); }

void SiteRun::Stop() {
  StopFlag = true;
  // On the run's own thread (the window's Stop), the buses hear it now.
  if (Line.thread() == QThread::currentThread() && Line.Busy()) Line.Stop();
}

SiteResult SiteRun::Run(const Site& site, const SiteJob& job, const SiteHooks& hooks) {
  SiteResult out;
  LineSession::Hold hold(Line, "Site");
  if (!hold) {
    out.Busy = true;
    return out;
  }
  StopFlag = false;
  out.Buses.resize(site.Buses.size());
  if (site.Buses.empty()) return out;

  // Everything a bus says comes to this thread through one queue, in the order it was said,
  // and is handled here at the next look (every few milliseconds, with the stop question).
  // A plain mutex rather than Qt's cross-thread events: the hand-over is then one any race
  // checker can follow.
  std::mutex queueLock;
  std::deque<std::function<void()>> queue;
  QEventLoop loop;
  std::size_t ended = 0;
  // The news of the moment, handled on this thread in the order it was said.
  const auto take = [&queueLock, &queue] {
    std::deque<std::function<void()>> now;
    {
      const std::lock_guard<std::mutex> lock(queueLock);
      now.swap(queue);
    }
    for (const std::function<void()>& f : now) f();
  };
  // The first word into an empty queue wakes this thread; the ones after it wait for that.
  const Poster post = [&queueLock, &queue, &loop, &take](std::function<void()> f) {
    bool first = false;
    {
      const std::lock_guard<std::mutex> lock(queueLock);
      first = queue.empty();
      queue.push_back(std::move(f));
    }
    if (first) QMetaObject::invokeMethod(&loop, take, Qt::QueuedConnection);
  };
  serial::Services& services = serial::CurrentServices();

  std::vector<std::unique_ptr<QThread>> threads;
  for (std::size_t i = 0; i < site.Buses.size(); ++i) {
    // Looked up here: the device map is the caller's thread's to change.
    const std::string device = BusDevice(site.Buses[i]);
    threads.emplace_back(QThread::create([&, i, device] {
      BusWork work(site.Buses[i], i, job, device, services, StopFlag, Line, post, hooks);
      BusResult result = work.Run();
      post([&, i, result = std::move(result)]() mutable {
        out.Buses[i] = std::move(result);
        if (hooks.BusDone) hooks.BusDone(i, out.Buses[i]);
        if (++ended == out.Buses.size()) loop.quit();
      });
    }));
    threads.back()->start();
  }
  // Only the stop question has to be asked on a clock: a flag no event tells of.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (hooks.StopAsked && hooks.StopAsked()) StopFlag = true;
    if (StopFlag) Line.Stop();  // once: the buses' steps end at their next wait
  });
  poll.start(kStopPollMs);
  loop.exec();
  for (const auto& t : threads) t->wait();
  return out;
}

namespace {

std::string NotAsked(const SiteCameraResult& r, BusEnd end) {
  if (end == BusEnd::Unreachable) return "bus unreachable";
  if (r.NoGolden) return "no golden file";
  return {};
}

}  // namespace

ReportRow SiteRow(const Site& site, const SiteCameraResult& r, BusEnd end) {
  ReportRow row{r.Bus < site.Buses.size() ? site.Buses[r.Bus].Name : std::string(), r.Label, r.Result, NotAsked(r, end)};
  row.Result.Apart.insert(row.Result.Apart.end(), r.OtherBytes.begin(), r.OtherBytes.end());
  return row;
}

std::vector<ReportRow> SiteRows(const Site& site, const SiteResult& result) {
  std::vector<ReportRow> rows;
  for (const BusResult& bus : result.Buses) {
    for (const SiteCameraResult& r : bus.Cameras) rows.push_back(SiteRow(site, r, bus.End));
  }
  return rows;
}

std::string SiteResultText(const SiteCameraResult& r, BusEnd end) {
  const std::string notAsked = NotAsked(r, end);
  return notAsked.empty() ? ResultText(r.Result) : notAsked;
}

}  // namespace cameras
