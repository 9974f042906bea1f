#pragma once
// "Receive & Send": the traffic monitor. The main window writes into its two memos.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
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

class TForm2 : public QWidget {
  Q_OBJECT

public:
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  Memo* mReceive;
  Memo* mSend;

  void mReceiveDblClick(QObject* Sender);
  void mSendDblClick(QObject* Sender);

  // The decoded view beside the hex logs: one line per packet, frame and answer.
  QPlainTextEdit* mDecoded;
  QPushButton* SaveLog;
  // Bytes the tool sent or received, as the hex logs get them.
  void NoteTraffic(bool sent, const ByteArray& bytes);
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
  const capture::Recording* Captured() const { return Recorded.get(); }
  // After this much quiet an answer held back is decided.
  static constexpr int kQuietMs = static_cast<int>(traffic::kQuietMs);

protected:
  // At the designed size everything is where it was designed; a larger window gives its
  // extra width to both logs and its extra height to both, in the designed proportion.
  void resizeEvent(QResizeEvent* event) override;

private:
  void Show(const std::vector<traffic::Line>& lines);

  QGroupBox* ReceiveBox;
  QGroupBox* SendBox;
  QGroupBox* DecodedBox;
  traffic::Decoder Decoder;
  std::vector<traffic::Line> Decoded;
  QElapsedTimer Session;  // the decoded view's clock: since the window was made
  QTimer Quiet;
  QPointer<TComm> Recording;
  std::unique_ptr<capture::Recording> Recorded;
};

// Appends bytes to a memo in the log text format.
void AppendLog(Memo* memo, const ByteArray& bytes);
