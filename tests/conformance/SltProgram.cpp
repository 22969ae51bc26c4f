/*
 * Drives the command line tool: options are parsed, the deviation list is loaded if one is named,
 * and the scripts run in the order given. Each script is parsed, run on a newly made backend and
 * reported before the next one starts. The exit code tells failed records apart from a run that
 * could not be carried out, such as bad arguments or an SltError.
 */
#include "tests/conformance/SltProgram.h"

#include <functional>
#include <map>
#include <memory>

#include "tests/conformance/SltDeviationList.h"
#include "tests/conformance/SltParser.h"
#include "tests/conformance/SltRunner.h"
#include "tests/conformance/SltSqliteBackend.h"
#include "tests/conformance/SltZr45Backend.h"

namespace conformance {
namespace {

// Failures shown in detail per script; the count line has them all.
constexpr std::size_t kShownFailures = 20;

using BackendFactory = std::function<std::unique_ptr<SltBackend>()>;

// The one table of engine names: option checking, the usage text and run() all use it, so a new
// engine needs only an entry here. It is built on the first call and holds factories, so no engine
// is created until a script needs it.
const std::map<std::string, BackendFactory>& engines() {
  static const std::map<std::string, BackendFactory> list = {
      {"sqlite", [] { return std::make_unique<SltSqliteBackend>(); }},
      {"zr45", [] { return std::make_unique<SltZr45Backend>(SltZr45Backend::Storage::File); }},
      {"zr45-memory", [] { return std::make_unique<SltZr45Backend>(SltZr45Backend::Storage::Memory); }},
  };
  return list;
}

struct Options {
  std::string engine = "sqlite";
  std::string deviation_path;
  bool verbose = false;
  std::vector<std::string> scripts;
};

// Returns the exit code so that run() can print the help and leave in one statement.
int usage(std::ostream& err, const std::string& problem) {
  if (!problem.empty()) err << "sqllogic: " << problem << "\n";
  err << "usage: sqllogic [--engine NAME] [--deviations FILE] [--verbose] SCRIPT...\n"
         "  --engine NAME      engine to run the scripts on (default sqlite); one of:";
  for (const auto& entry : engines()) err << " " << entry.first;
  err << "\n  --deviations FILE  list of intended differences; a failing record it names\n"
         "                     counts as skipped\n"
         "  --verbose          also show the records excused by the deviation list\n";
  return SltProgram::kUnusable;
}

// Empty when the arguments are usable, else the problem.
std::string parse_options(const std::vector<std::string>& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option given last, without its value, fails the size test and falls through to the "-"
    // branch, which reports it as incomplete. The value itself is not inspected, so "--engine
    // --verbose" takes "--verbose" as the engine name.
    if ((arg == "--engine" || arg == "--deviations") && i + 1 < args.size()) {
      (arg == "--engine" ? options.engine : options.deviation_path) = args[++i];
    } else if (arg == "--verbose" || arg == "-v") {
      options.verbose = true;
    } else if (arg.rfind("-", 0) == 0) {
      return "unknown or incomplete option " + arg;
    } else {
      options.scripts.push_back(arg);
    }
  }
  // Checked here because engines().at() in run() would throw std::out_of_range, which the handler
  // for SltError does not catch.
  if (!engines().count(options.engine)) return "unknown engine " + options.engine;
  if (options.scripts.empty()) return "no scripts given";
  return {};
}

void report(std::ostream& out, const std::string& path, const SltFileResult& result, bool verbose) {
  for (std::size_t i = 0; i < result.failures.size() && i < kShownFailures; ++i)
    out << path << ":" << result.failures[i].line << ": " << result.failures[i].message << "\n";
  // With 25 failures, 20 are listed and this line reports the other 5.
  if (result.failures.size() > kShownFailures)
    out << path << ": " << result.failures.size() - kShownFailures << " more failures not shown\n";
  if (verbose)
    for (const SltProblem& deviation : result.deviations)
      out << path << ":" << deviation.line << ": intended (" << deviation.reason << "): " << deviation.message << "\n";
  out << path << ": " << result.passed << " passed, " << result.failed << " failed, " << result.skipped << " skipped"
      << std::endl;
}

}  // namespace

int SltProgram::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  std::string problem = parse_options(args, options);
  if (!problem.empty()) return usage(err, problem);
  try {
    // Without a list file this stays empty, and its find() returns nullptr for every record.
    SltDeviationList deviations;
    if (!options.deviation_path.empty()) deviations = SltDeviationList::load(options.deviation_path);
    const BackendFactory& make_backend = engines().at(options.engine);
    bool failed = false;
    for (const std::string& path : options.scripts) {
      std::vector<Record> records = SltParser::parse_file(path);
      // A new backend per script gives each one its own empty database, so tables left by one
      // script cannot affect the next.
      std::unique_ptr<SltBackend> backend = make_backend();
      SltFileResult result = SltRunner(*backend, &deviations).run(path, records);
      report(out, path, result, options.verbose);
      // Failures are only remembered, so the remaining scripts still run.
      failed = failed || result.failed > 0;
    }
    return failed ? kFailures : kAllPassed;
  } catch (const SltError& e) {
    // An unreadable or malformed script ends the run here: later scripts are not started, and this
    // code replaces kFailures even if earlier records failed.
    err << "sqllogic: " << e.what() << "\n";
    return kUnusable;
  }
}

}  // namespace conformance
