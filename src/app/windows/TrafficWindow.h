#pragma once
// "Receive & Send": the traffic monitor. The main window writes into its two memos.

#include <QWidget>

#include "comm/ByteArray.h"

class Memo;
class QGroupBox;

class TForm2 : public QWidget {
  Q_OBJECT

public:
  explicit TForm2(QWidget* parent = nullptr);

  Memo* mReceive;
  Memo* mSend;

  void mReceiveDblClick(QObject* Sender);
  void mSendDblClick(QObject* Sender);

protected:
  // At the designed size everything is where it was designed; a larger window gives its
  // extra width to both logs and its extra height to both, in the designed proportion.
  void resizeEvent(QResizeEvent* event) override;

private:
  QGroupBox* ReceiveBox;
  QGroupBox* SendBox;
};

// Appends bytes to a memo in the log text format.
void AppendLog(Memo* memo, const ByteArray& bytes);
