/*
 * Installs a small shell script as an executable in a temporary folder and reads back the log it
 * leaves. Each start of the script appends a run line, its arguments and its working folder to
 * runs.txt beside the script; runs() and folders() parse that same file by line prefix.
 */
#include "app/report/testing/SignerStandIn.h"

#include <fstream>

#include "app/report/testing/MailSink.h"

namespace report_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScript = R"sh(#!/bin/sh
log="$(dirname "$0")/runs.txt"
printf 'run %s\n' "$#" >> "$log"
for a in "$@"; do printf 'arg %s\n' "$a" >> "$log"; done
printf 'cwd %s\n' "$(pwd)" >> "$log"
)sh";

}  // namespace

signer_stand_in::signer_stand_in() {
  fs::create_directories(program().parent_path());
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before it can be started.
  std::ofstream(program()) << kScript;
  fs::permissions(program(), fs::perms::owner_all);
}

fs::path signer_stand_in::program() const {
  return fs::path(dir_.path().toStdString()) / "Signatur Programm" / "signieren";
}

std::vector<std::vector<std::string>> signer_stand_in::runs() const {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : lines_of(read_file(program().parent_path() / "runs.txt"))) {
    if (line.rfind("run ", 0) == 0) out.emplace_back();
    // An argument belongs to the latest run line, so starts with "a" and then "b" "c" give {{a},
    // {b, c}}.
    if (line.rfind("arg ", 0) == 0 && !out.empty()) out.back().push_back(line.substr(4));
  }
  return out;
}

std::vector<std::string> signer_stand_in::folders() const {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(read_file(program().parent_path() / "runs.txt")))
    if (line.rfind("cwd ", 0) == 0) out.push_back(line.substr(4));
  return out;
}

}  // namespace report_test
