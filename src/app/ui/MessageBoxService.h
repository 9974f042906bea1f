#pragma once
#include "base/MessageService.h"

// The application's message boxes: modal, one OK button, the application title as caption.
class MessageBoxService final : public MessageService {
public:
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  // Warning icon, the two buttons with "No" the default, and the check box if asked for.
  Answer Ask(const Question& question) override;
};
