#include "base/MessageService.h"

#include <iostream>

namespace {

class StderrMessages final : public MessageService {
public:
  void ShowMessage(const std::string& text) override { std::cerr << text << '\n'; }
  void ShowError(const std::string& text) override { std::cerr << "Error: " << text << '\n'; }
  Answer Ask(const Question& question) override {
    std::cerr << question.Text << " (" << question.No << ")\n";
    return {};
  }
};

StderrMessages fallback;
// One per thread: a bus running on a thread of its own installs a service that collects its
// messages, and nothing it says can reach a box on the window's thread by that road.
thread_local MessageService* current = nullptr;

}  // namespace

MessageService::Answer MessageService::Ask(const Question& /*question*/) { return {}; }

MessageService& Messages() { return current ? *current : fallback; }

void SetMessageService(MessageService* service) { current = service; }
