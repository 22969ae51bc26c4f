#pragma once
// The program ZR45V2: its command line, its folders and the start.

#include <string>
#include <vector>

namespace zr45v2 {

// Runs the program with its command line (without the program name) once
// the application object exists; answers the exit code.
int programm(const std::vector<std::string>& args);

}  // namespace zr45v2
