/*
 * Takes the dialog service's handler place while the recorder lives, logging each request's text
 * and answering mrOk.
 */
#include "app/data/testing/MessageRecorder.h"

#include "platform/ui/Dialogs.h"

namespace data::testing {

class message_recorder::handler : public ui::DialogHandler {
 public:
  // Each handler puts back the one it found, so nested recorders must be destroyed in reverse
  // order of their making.
  handler() : previous_(ui::set_dialog_handler(this)) {}
  ~handler() override { ui::set_dialog_handler(previous_); }
  ui::DialogAnswer answer(const ui::DialogRequest& request) override {
    messages.push_back(request.text);
    ui::DialogAnswer ok;
    ok.result = mrOk;
    return ok;
  }
  std::vector<std::string> messages;

 private:
  ui::DialogHandler* previous_;
};

message_recorder::message_recorder() : handler_(std::make_unique<handler>()) {}
message_recorder::~message_recorder() = default;

const std::vector<std::string>& message_recorder::messages() const { return handler_->messages; }

}  // namespace data::testing
