#pragma once
// Every message box of the program goes through here, so tests can record them instead of
// blocking on a modal box. The application installs the box-showing service; a test installs
// a recorder. Texts are UTF-8; a second line, where present, carries detail.

#include <string>

class MessageService {
public:
  // A question before something that cannot be undone: a button that goes ahead and one
  // that does not, which is the default (Enter and Escape give it).
  struct Question {
    std::string Text;
    std::string Yes;       // e.g. "Reset"
    std::string No;        // e.g. "Cancel"
    std::string DoNotAsk;  // caption of a check box under the text; empty: none
  };
  struct Answer {
    Answer(bool yes = false, bool doNotAskAgain = false) : Yes(yes), DoNotAskAgain(doNotAskAgain) {}
    bool Yes;
    bool DoNotAskAgain;  // the box was ticked
  };

  virtual ~MessageService() = default;
  // A modal box with the text alone and an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The standard error box: error icon, the application title as caption, the text.
  virtual void ShowError(const std::string& text) = 0;
  // Asks; a service that cannot ask answers No, so nothing goes ahead unasked.
  virtual Answer Ask(const Question& question);
  // The question without a check box; true only when the user chose `yes`.
  bool Confirm(const std::string& text, const std::string& yes, const std::string& no) {
    return Ask(Question{text, yes, no, {}}).Yes;
  }
};

// The service in force on the calling thread. Until one is installed there, messages go to
// standard error.
MessageService& Messages();
// Installs a service (not owned) for the calling thread; null goes back to standard error.
void SetMessageService(MessageService* service);
