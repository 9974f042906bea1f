#pragma once
// "Receive & Send": the traffic monitor. The main window writes into its two memos. The hex
// logs and the decoded view are two tabs: at the designed 287 x 428 beside the main window
// there is no room for both side by side, and below the logs the decoded view would get
// only a few lines of the logs' own height; as a tab it gets the whole window.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteArray.h"
#include "capture/LineCapture.h"
#include "protocol/TrafficDecoder.h"
#include "ui/FileDialogs.h"

class Memo;
class TComm;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TForm2 : public QWidget {
  Q_OBJECT

public:
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  Memo* mReceive;
  Memo* mSend;

  void mReceiveDblClick(QObject* Sender);
  void mSendDblClick(QObject* Sender);

  // The tabs: the hex logs (first) and the decoded view.
  QTabWidget* Pages;
  QWidget* HexPage;
  QWidget* DecodedPage;
  // The decoded view: one line per packet, frame and answer.
  QPlainTextEdit* mDecoded;
  QPushButton* SaveLog;
  // Bytes the tool sent or received, as the hex logs get them.
  void NoteTraffic(bool sent, const ByteArray& bytes);
  // Bytes on another line than the window's port (a site's bus, run by the camera list on a
  // thread of its own), at `atMs` on QElapsedTimer's clock (msecsSinceReference). Each bus is
  // decoded on its own, its lines named by it ("gate: camera 5: read the standard block"); the
  // hex logs stay the window's port's.
  void NoteBusTraffic(const std::string& bus, bool sent, const std::vector<std::uint8_t>& bytes, std::int64_t atMs);
  // Decides what is held back of an answer (the line has been quiet for a moment).
  void FlushDecoded();
  // The lines the decoded view shows.
  const std::vector<traffic::Line>& DecodedLines() const { return Decoded; }
  // Save Log: the decoded lines into a file, as CSV for a name ending in ".csv", else as text.
  void SaveLogClick(QObject* Sender);
  std::unique_ptr<FileDialog> SaveLogDialog;
  // Save Capture: everything on `comm`'s line since Record was called (when the window is
  // made), as a pcapng file for Wireshark.
  void Record(TComm& comm);
  QPushButton* SaveCapture;
  void SaveCaptureClick(QObject* Sender);
  std::unique_ptr<FileDialog> SaveCaptureDialog;
  // Reads a capture (of this tool's, or the command line's --capture) into the decoded view,
  // in place of what it showed.
  QPushButton* OpenCapture;
  void OpenCaptureClick(QObject* Sender);
  std::unique_ptr<FileDialog> OpenCaptureDialog;
  const capture::Recording* Captured() const { return Recorded.get(); }
  // After this much quiet an answer held back is decided.
  static constexpr int kQuietMs = static_cast<int>(traffic::kQuietMs);
  // A block request without a byte back this long gets a line that says so.
  static constexpr int kNoReplyMs = 800;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Show(const std::vector<traffic::Line>& lines);
  // The logs in their designed places on the hex tab; a larger tab gives its extra width to
  // both logs and its extra height to both, in the designed proportion.
  void LayOutLogs(QSize page);

  // One line's decoding: the window's port (named "") or a bus. Each has its own answer held
  // back and its own wait for a reply, so the buses' exchanges do not mix.
  struct Source {
    std::string Name;
    traffic::Decoder Decoder;
    QTimer Quiet;
    QTimer NoReplyWait;
  };
  Source& SourceFor(const std::string& name);
  void Note(Source& source, bool sent, const std::vector<std::uint8_t>& bytes, std::int64_t atMs);
  void Show(const Source& source, std::vector<traffic::Line> lines);

  QGroupBox* ReceiveBox;
  QGroupBox* SendBox;
  std::vector<std::unique_ptr<Source>> Sources;  // the window's port first
  std::vector<traffic::Line> Decoded;
  QElapsedTimer Session;  // the decoded view's clock: since the window was made
  QPointer<TComm> Recording;
  std::unique_ptr<capture::Recording> Recorded;
};

// Appends bytes to a memo in the log text format.
void AppendLog(Memo* memo, const ByteArray& bytes);
