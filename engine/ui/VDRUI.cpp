/*
 * Connects the engine's hooks to the real windows, so that engine code can show progress, ask for
 * a password or show a message without knowing the window classes. wait_form owns one TfrmWait and
 * passes each call on to it.
 */
#include "engine/ui/VDRUI.h"

#include <memory>

#include "engine/access/VDRUIHooks.h"
#include "engine/ui/VDRDlgWait.h"
#include "engine/ui/VDRPasswordDialog.h"
#include "platform/ui/Dialogs.h"

namespace {

// The progress window as the engine sees it; closing frees the window.
class wait_form final : public vdr::wait_window {
 public:
  wait_form() : form_(CreateForm<TfrmWait>()) {}
  ~wait_form() override { close(); }

  void show(const std::string& text) override {
    if (form_) form_->Show(text);
  }
  void show_now() override {
    // Calls the base class method to skip the delay that TfrmWait::Show(Text) would start.
    if (form_ && !form_->isVisible()) form_->TForm::Show();
  }
  void set_position(int percent) override {
    if (form_) form_->pb.setValue(percent);
  }
  void process_messages() override { Application->ProcessMessages(); }
  bool terminated() const override { return form_ && form_->Terminated; }
  void close() override {
    // Closing twice is allowed, and the destructor relies on it: after the first close form_ is
    // empty and the other calls do nothing or answer false.
    if (!form_) return;
    form_->Close();
    form_.reset();
  }

 private:
  std::unique_ptr<TfrmWait> form_;
};

}  // namespace

void VDRRegisterUIHandlers() {
  vdr::ui_handlers& hooks = vdr::ui_hooks();
  hooks.create_wait_window = [] { return std::make_unique<wait_form>(); };
  hooks.ask_password = [](const std::string& database_name, std::string& password) {
    return PasswordDialog(password, database_name);
  };
  hooks.show_message = [](vdr::message_kind kind, const std::string& text) {
    switch (kind) {
      case vdr::message_kind::information: return MessageDlg(text, mtInformation, mbOK) == mrOk;
      case vdr::message_kind::warning: return MessageDlg(text, mtWarning, mbOK) == mrOk;
      case vdr::message_kind::confirmation:
        return MessageDlg(text, mtConfirmation, mbYesNo) == mrYes;
    }
    return false;
  };
}
