#include "base/MessageService.h"

#include <cstdio>

namespace {

class StderrMessages final : public MessageService {
public:
  // stdio, not iostreams: setting up the standard streams costs every program that links
  // this a few hundred kilobytes at start-up, for a fallback that is rarely used.
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void ShowError(const std::string& text) override { std::fprintf(stderr, "Error: %s\n", text.c_str()); }
  Answer Ask(const Question& question) override {
    std::fprintf(stderr, "%s (%s)\n", question.Text.c_str(), question.No.c_str());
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
