#pragma once
// A signing program for the tests: an executable in a folder whose name
// holds blanks, which records the arguments it got (one per line) and the
// folder it ran in, and leaves the PDF as it is.

#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

namespace report_test {

class signer_stand_in {
 public:
  signer_stand_in();
  // The program's path, as the workstation setting names it.
  std::filesystem::path program() const;
  // The arguments of each run, in order (argv[1] onwards).
  std::vector<std::vector<std::string>> runs() const;
  // The working folder of each run.
  std::vector<std::string> folders() const;

 private:
  QTemporaryDir dir_;
};

}  // namespace report_test
