#include "tools/tableconv/Program.h"

#include <cstdlib>

#include "app/session/Ordner.h"
#include "platform/ui/Forms.h"
#include "tools/tableconv/CommandLine.h"
#include "tools/tableconv/uMain.h"

namespace tableconv {

std::unique_ptr<TfMain> open_main_form(const std::vector<std::string>& args, const std::filesystem::path& start_folder) {
  const std::filesystem::path data = session::datenordner(args, [](const char* name) { return std::getenv(name); });
  const std::vector<std::string> tool_args = session::portparameter(args);
  auto form = CreateForm<TfMain>(tool_args, data, start_folder);
  Application->SetMainForm(form.get());
  const std::string options = tool_args.size() > 2 ? tool_args[2] : std::string();
  // Without a screen the same steps run on a window that is never shown.
  if (tool_args.size() >= 2 && has_option(options, kNoScreen))
    form->ReadCommandLine();
  else
    form->Show();
  return form;
}

int program(const std::vector<std::string>& args) {
  Application->Initialize();
  std::error_code ec;
  const std::filesystem::path start = std::filesystem::current_path(ec);
  const std::unique_ptr<TfMain> form = open_main_form(args, start);
  if (!form->Ended()) Application->Run();
  // The session that started the tool learns of a failure from its code.
  return form->Failed() ? 1 : 0;
}

}  // namespace tableconv
