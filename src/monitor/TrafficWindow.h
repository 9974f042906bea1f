#pragma once
// "Receive & Send": the traffic monitor. The main window writes into its two memos.

#include <QWidget>

#include "comm/ByteArray.h"

class Memo;

class TForm2 : public QWidget {
  Q_OBJECT

public:
  explicit TForm2(QWidget* parent = nullptr);

  Memo* mReceive;
  Memo* mSend;

  void mReceiveDblClick(QObject* Sender);
  void mSendDblClick(QObject* Sender);
};

// Appends bytes to a memo in the log text format.
void AppendLog(Memo* memo, const ByteArray& bytes);
