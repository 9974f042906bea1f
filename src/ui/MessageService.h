#pragma once
// Every message box of the program goes through here, so tests can record them instead of
// blocking on a modal box. The application installs the box-showing service; a test installs
// a recorder. Texts are UTF-8; a second line, where present, carries detail.

#include <string>

class MessageService {
public:
  virtual ~MessageService() = default;
  // A modal box with the text alone and an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The standard error box: error icon, the application title as caption, the text.
  virtual void ShowError(const std::string& text) = 0;
  // A question with two buttons: `yes` goes ahead; `no` is the default and what Escape
  // gives. True only when the user chose `yes`; where nobody can answer, nothing goes ahead.
  virtual bool Ask(const std::string& text, const std::string& yes, const std::string& no);
};

// The service in force. Until one is installed, messages go to standard error.
MessageService& Messages();
// Installs a service (not owned); null goes back to standard error.
void SetMessageService(MessageService* service);
