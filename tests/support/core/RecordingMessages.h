#pragma once
// Records every message box instead of showing it; installed for the lifetime of the object.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/MessageService.h"

class RecordingMessages final : public MessageService {
public:
  RecordingMessages() { SetMessageService(this); }
  ~RecordingMessages() override { SetMessageService(nullptr); }
  RecordingMessages(const RecordingMessages&) = delete;
  RecordingMessages& operator=(const RecordingMessages&) = delete;

  void ShowMessage(const std::string& text) override { Shown.push_back(text); }
  void ShowError(const std::string& text) override { Errors.push_back(text); }
  // Records the question and gives the next scripted answer; with none left, the default
  // button's (No), as Enter in the real box would.
  Answer Ask(const Question& question) override {
    Asked.push_back(question);
    if (WhileAsking) WhileAsking();
    if (Answers.empty()) return {};
    const Answer next = Answers.front();
    Answers.pop_front();
    return next;
  }

  // First lines only: the fixed texts, without the detail line.
  std::vector<std::string> FirstLines() const { return FirstLinesOf(Shown); }
  static std::vector<std::string> FirstLinesOf(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& s : texts) out.push_back(s.substr(0, s.find('\n')));
    return out;
  }
  // The texts of the questions whose way ahead is `yes` (the boxes that offer "Check Bus...").
  std::vector<std::string> AskedWith(const std::string& yes) const {
    std::vector<std::string> out;
    for (const Question& q : Asked) {
      if (q.Yes == yes) out.push_back(q.Text);
    }
    return out;
  }
  void Clear() {
    Shown.clear();
    Errors.clear();
    Asked.clear();
    Answers.clear();
  }

  std::vector<std::string> Shown;
  std::vector<std::string> Errors;
  std::vector<Question> Asked;
  // The questions as "text [yes|no]".
  std::vector<std::string> AskedLines() const {
    std::vector<std::string> out;
    for (const Question& q : Asked) out.push_back(q.Text + " [" + q.Yes + "|" + q.No + "]");
    return out;
  }
  std::deque<Answer> Answers;
  std::function<void()> WhileAsking;  // runs while the question is up
};
