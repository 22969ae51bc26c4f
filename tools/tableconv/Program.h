#pragma once
// The program tableconv: its window for a command line, and the run.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TfMain;

namespace tableconv {

// The window for the command line (args after the program, "--data=" among
// them), shown unless the options ask for no screen; an unattended import
// has been posted when the command line asks for one.
std::unique_ptr<TfMain> open_main_form(const std::vector<std::string>& args, const std::filesystem::path& start_folder);

// Runs the tool until its window ends the program; 1 when an import
// failed or stayed incomplete, else 0.
int program(const std::vector<std::string>& args);

}  // namespace tableconv
