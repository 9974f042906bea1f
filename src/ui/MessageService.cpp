#include "ui/MessageService.h"

#include <iostream>

namespace {

class StderrMessages final : public MessageService {
public:
  void ShowMessage(const std::string& text) override { std::cerr << text << '\n'; }
  void ShowError(const std::string& text) override { std::cerr << "Error: " << text << '\n'; }
};

StderrMessages fallback;
MessageService* current = nullptr;

}  // namespace

MessageService& Messages() { return current ? *current : fallback; }

void SetMessageService(MessageService* service) { current = service; }
