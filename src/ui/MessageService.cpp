/*
 * Gives callers the message service that is set, or one that writes to standard error while none
 * is.
 */
#include "ui/MessageService.h"

#include <iostream>

namespace {

class StderrMessages final : public MessageService {
public:
  void ShowMessage(const std::string& text) override { std::cerr << text << '\n'; }
  void ShowError(const std::string& text) override { std::cerr << "Error: " << text << '\n'; }
  // Nobody can answer here, so the question counts as declined and the declining label is printed
  // as the answer.
  bool Ask(const std::string& text, const std::string& /*yes*/, const std::string& no) override {
    std::cerr << text << "\n(" << no << ")\n";
    return false;
  }
};

StderrMessages fallback;
MessageService* current = nullptr;

}  // namespace

bool MessageService::Ask(const std::string& /*text*/, const std::string& /*yes*/, const std::string& /*no*/) {
  return false;
}

MessageService& Messages() { return current ? *current : fallback; }

// Only the pointer is kept, so the service must outlive its use; null brings the fallback back.
void SetMessageService(MessageService* service) { current = service; }
