// The "I/O Operate" group: Write Data and Read Data. The transfer itself is BlockTransfer's;
// the window gives it the logs of the "Receive & Send" window and a progress dialog, and
// refreshes the controls and the byte list after a read.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include <memory>
#include <utility>

#include "windows/TrafficWindow.h"
#include "windows/TransferProgress.h"
#include "protocol/CmdPacket.h"
#include "base/Delay.h"
#include "base/MessageService.h"
#include "shell/MainWindow.h"
#include "shell/StatusText.h"
#include "ui/HandlerGuard.h"
#include "ui/Memo.h"
#include "discovery/PortSettings.h"

namespace {

BlockSelection Ticked(const QCheckBox* standard, const QCheckBox* title, const QCheckBox* pzone) {
  return {standard->isChecked(), title->isChecked(), pzone->isChecked()};
}

}  // namespace

void TForm1::BuildIOOperate() {
  QFont font = IOOperate->font();
  font.setPointSize(8);
  font.setBold(true);

  const auto box = [this, &font](const char* name, const char* caption, int top) {
    auto* b = new QCheckBox(caption, IOOperate);
    b->setObjectName(name);
    b->setFont(font);
    b->setGeometry(6, top, 141, 20);
    return b;
  };
  CheckBox1 = box("CheckBox1", "Standard Data", 24);
  CheckBox2 = box("CheckBox2", "Camera Title Data", 48);
  CheckBox3 = box("CheckBox3", "Privacy Zone Datd", 72);
  CheckBox3->setEnabled(false);

  const auto button = [this, &font](const char* name, const char* caption, int top) {
    auto* b = new QPushButton(caption, IOOperate);
    b->setObjectName(name);
    b->setFont(font);
    b->setGeometry(25, top, 100, 27);
    return b;
  };
  BitBtn8 = button("BitBtn8", "Write Data", 100);
  BitBtn9 = button("BitBtn9", "Read Data", 133);
  connect(BitBtn8, &QPushButton::clicked, this, Guarded([this] { BitBtn8Click(BitBtn8); }));
  connect(BitBtn9, &QPushButton::clicked, this, Guarded([this] { BitBtn9Click(BitBtn9); }));

  TransferHooks hooks;
  hooks.ClearSendLog = [this] {
    if (Form2) Form2->mSend->Clear();
  };
  hooks.ClearReceiveLog = [this] {
    if (Form2) Form2->mReceive->Clear();
  };
  hooks.LogRequest = [this](const ByteArray& request) { LogPacket(request); };
  hooks.LogFrame = [this](const ByteArray& frame) {
    if (Form2) AppendLog(Form2->mSend, frame);
  };
  hooks.LogReceived = [this](const ByteArray& bytes) {
    if (Form2) AppendLog(Form2->mReceive, bytes);
  };
  // The box offers the way on: Check Bus for this camera at this speed, once the read is over.
  hooks.CommunicationError = [this](const std::string& text) {
    if (Messages().Confirm(text, "Check Bus...", "OK")) CheckBusAfterRead = true;
  };
  hooks.Progress = [this](const TransferProgress& progress) {
    if (ShowTransferProgress) ShowTransferProgress(progress);
  };
  hooks.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) {
    if (TransferWaitHook) {
      TransferWaitHook(ms, done);
    } else {
      Delay(ms, done);
    }
  };
  Transfer = std::make_unique<BlockTransfer>(
      *Comm1, TransferBuffers{CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData},
      std::move(hooks), Line, discovery::LoadReplyWait());
}

void TForm1::BitBtn8Click(QObject* /*Sender*/) {
  // Transfers do not nest; the one running goes on undisturbed.
  if (Transfer->Busy() || !TakeTypedId()) return;
  const BlockSelection ticked = Ticked(CheckBox1, CheckBox2, CheckBox3);
  TransferResult result;
  {
    ProgressScope progress(this, "Write Data", ShowTransferProgress);
    result = Transfer->WriteData(ticked);
  }
  ShowAction(status::WriteText(ticked, result, CameraId(CmdPacket)));
}

void TForm1::BitBtn9Click(QObject* /*Sender*/) { ReadBlocks(Ticked(CheckBox1, CheckBox2, CheckBox3)); }

void TForm1::ReadBlocks(BlockSelection ticked) {
  if (Transfer->Busy() || !TakeTypedId()) return;
  TransferResult result;
  {
    ProgressScope progress(this, "Read Data", ShowTransferProgress);
    result = Transfer->ReadData(ticked);
  }
  // Also after a failed step or with no box ticked: the controls show the blocks as they are.
  DataToControls();
  DataToGrid();
  ShowAction(status::ReadText(ticked, result, CameraId(CmdPacket)));
  if (std::exchange(CheckBusAfterRead, false)) CheckBus1Click(CheckBus1);
}
