#include "shell/ResetQuestion.h"

#include <QSettings>

#include <string>

#include "base/MessageService.h"

namespace {
constexpr const char* kKey = "Questions/AskBeforeReset";
}

bool AskBeforeReset() { return QSettings("Orvane", "Orvane").value(kKey, true).toBool(); }

void SetAskBeforeReset(bool ask) {
  QSettings settings("Orvane", "Orvane");
  if (ask) {
    settings.remove(kKey);
  } else {
    settings.setValue(kKey, false);
  }
  settings.sync();
}

bool ConfirmReset(int camera) {
  if (!AskBeforeReset()) return true;
  const MessageService::Answer answer = Messages().Ask(
      {"Reset camera " + std::to_string(camera) + " to its factory settings?", "Reset", "Cancel", "Do not ask again"});
  // Only a reset that went ahead stops the question: "Cancel" with the box ticked would
  // otherwise cancel every later reset unasked.
  if (answer.Yes && answer.DoNotAskAgain) SetAskBeforeReset(false);
  return answer.Yes;
}
