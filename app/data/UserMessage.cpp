/*
 * Passes texts to the dialog layer; MessageDlg's answer is dropped, as OK is the only button it
 * offers.
 */
#include "app/data/UserMessage.h"

#include "platform/ui/Dialogs.h"

namespace data {

void show_user_message(const std::string& text) { ShowMessage(text); }

}  // namespace data

namespace data {

void show_user_notice(const std::string& text) { MessageDlg(text, mtInformation, mbOK, 0); }

void show_user_error(const std::string& text) { MessageDlg(text, mtError, mbOK, 0); }

}  // namespace data
