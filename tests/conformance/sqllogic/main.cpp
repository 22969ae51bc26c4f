// sqllogic: runs sqllogictest scripts on an engine and prints one line per
// script. Exit status 1 when a record fails outside the deviation list,
// 2 when the arguments or a file cannot be used.

#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conformance/SltDeviationList.h"
#include "conformance/SltParser.h"
#include "conformance/SltRunner.h"
#include "conformance/SltSqliteBackend.h"

namespace {

using conformance::SltBackend;

// Failures shown in detail per script; the count line has them all.
constexpr std::size_t kShownFailures = 20;

const std::map<std::string, std::function<std::unique_ptr<SltBackend>()>>& engines() {
  static const std::map<std::string, std::function<std::unique_ptr<SltBackend>()>> list = {
      {"sqlite", [] { return std::make_unique<conformance::SltSqliteBackend>(); }},
  };
  return list;
}

int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "sqllogic: " << problem << "\n";
  std::cerr << "usage: sqllogic [--engine NAME] [--deviations FILE] [--verbose] SCRIPT...\n"
               "  --engine NAME      engine to run the scripts on (default sqlite); one of:";
  for (const auto& [name, make] : engines()) std::cerr << " " << name;
  std::cerr << "\n  --deviations FILE  list of intended differences; a failing record it names\n"
               "                     counts as skipped\n"
               "  --verbose          also show the records excused by the deviation list\n";
  return 2;
}

void report(const std::string& path, const conformance::SltFileResult& result, bool verbose) {
  for (std::size_t i = 0; i < result.failures.size() && i < kShownFailures; ++i)
    std::cout << path << ":" << result.failures[i].line << ": " << result.failures[i].message << "\n";
  if (result.failures.size() > kShownFailures)
    std::cout << path << ": " << result.failures.size() - kShownFailures << " more failures not shown\n";
  if (verbose)
    for (const auto& deviation : result.deviations)
      std::cout << path << ":" << deviation.line << ": intended (" << deviation.reason << "): " << deviation.message
                << "\n";
  std::cout << path << ": " << result.passed << " passed, " << result.failed << " failed, " << result.skipped
            << " skipped" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  std::string engine = "sqlite";
  std::string deviation_path;
  bool verbose = false;
  std::vector<std::string> scripts;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--engine" || arg == "--deviations") && i + 1 < argc) {
      (arg == "--engine" ? engine : deviation_path) = argv[++i];
    } else if (arg == "--verbose" || arg == "-v") {
      verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      return usage({});
    } else if (arg.rfind("-", 0) == 0) {
      return usage("unknown or incomplete option " + arg);
    } else {
      scripts.push_back(arg);
    }
  }
  auto factory = engines().find(engine);
  if (factory == engines().end()) return usage("unknown engine " + engine);
  if (scripts.empty()) return usage("no scripts given");

  try {
    conformance::SltDeviationList deviations;
    if (!deviation_path.empty()) deviations = conformance::SltDeviationList::load(deviation_path);
    bool failed = false;
    for (const std::string& path : scripts) {
      auto records = conformance::SltParser::parse_file(path);
      auto backend = factory->second();
      auto result = conformance::SltRunner(*backend, &deviations).run(path, records);
      report(path, result, verbose);
      failed = failed || result.failed > 0;
    }
    return failed ? 1 : 0;
  } catch (const conformance::SltError& e) {
    std::cerr << "sqllogic: " << e.what() << "\n";
    return 2;
  }
}
