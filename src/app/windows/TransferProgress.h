#pragma once
// The progress dialog of Write Data and Read Data.
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "protocol/BlockTransfer.h"

class QWidget;
class TransferDialog;

// The dialog of one transfer: shown at its first step, gone when the transfer ends, however
// it ends. The window that was active gets the focus back. While in scope, `slot` reports a
// step to the dialog; afterwards it is empty again.
class ProgressScope {
public:
  ProgressScope(QWidget* parent, QString title, std::function<void(const TransferProgress&)>& slot);
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

private:
  void Show(const TransferProgress& progress);

  QWidget* Parent;
  QString Title;
  std::function<void(const TransferProgress&)>& Slot;
  std::unique_ptr<TransferDialog> Dialog;
  QPointer<QWidget> Previous;
};
