#pragma once
#include "ui/MessageService.h"

// The application's message boxes: modal, one OK button, the application title as caption.
class MessageBoxService final : public MessageService {
public:
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool Ask(const std::string& text, const std::string& yes, const std::string& no) override;
};
