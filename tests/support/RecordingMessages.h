#pragma once
// Records every message box instead of showing it; installed for the lifetime of the object.
#include <deque>
#include <string>
#include <vector>

#include "ui/MessageService.h"

class RecordingMessages final : public MessageService {
public:
  RecordingMessages() { SetMessageService(this); }
  ~RecordingMessages() override { SetMessageService(nullptr); }
  RecordingMessages(const RecordingMessages&) = delete;
  RecordingMessages& operator=(const RecordingMessages&) = delete;

  void ShowMessage(const std::string& text) override { Shown.push_back(text); }
  void ShowError(const std::string& text) override { Errors.push_back(text); }
  // Records the question and gives the next scripted answer; none left: the default, no.
  bool Ask(const std::string& text, const std::string& yes, const std::string& no) override {
    Asked.push_back(text + " [" + yes + "|" + no + "]");
    if (Answers.empty()) return false;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }

  // First lines only: the fixed texts, without the detail line.
  std::vector<std::string> FirstLines() const {
    std::vector<std::string> out;
    for (const auto& s : Shown) out.push_back(s.substr(0, s.find('\n')));
    return out;
  }
  void Clear() { Shown.clear(); Errors.clear(); Asked.clear(); Answers.clear(); }

  std::vector<std::string> Shown;
  std::vector<std::string> Errors;
  std::vector<std::string> Asked;  // "text [yes|no]"
  std::deque<bool> Answers;        // true: the user chose yes
};
