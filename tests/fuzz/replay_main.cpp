// Stands in for libFuzzer's driver where the compiler has none: replays
// every file of a corpus folder, then a fixed number of inputs made from a
// fixed seed by mixing SQL fragments and mutating corpus entries.
//
// Usage: <target> <corpus folder> [generated input count]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Everything runs in one process: main loads the corpus into memory, passes each entry to the
// target through Run, then has Generate build further inputs one at a time from a single random
// stream. The target's return value is ignored, so a failing input shows by ending the process
// before the closing count is printed. Exit code 2 means that nothing was replayed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

// The NUL entry must stay last. As a C string it reads as empty, so Generate recognises it by
// position; new fragments go before it.
const char* const Fragments[] = {
    "SELECT", " ", "(", ")", ",", ";", "'", "\"", "[", "]", "`", "--", "/*", "*/", "\n", "a", "t.a", "N", "D",
    "1", "2.5", ".5", "1E+3", "12abc", "=", "<>", "<=", ">=", "<", ">", "+", "-", "*", "/", "%", "&", "|", "||",
    " AND ", " OR ", " NOT ", " IS ", " NULL ", " TRUE ", " FALSE ", " UNKNOWN ", " LIKE ", " ESCAPE ", " IN ",
    " BETWEEN ", " EXISTS ", " ALL ", " ANY ", "CASE ", " WHEN ", " THEN ", " ELSE ", " END", "COALESCE(",
    "CAST(", " AS ", "VARCHAR", "INTEGER", "DATE '2023-04-05'", "TIME '13:45:00'", "TIMESTAMP 'x'", "UPPER(",
    "LOWER(", "TRIM(", "SUBSTRING(", " FROM ", " FOR ", "POSITION(", "POS(", "LENGTH(", "EXTRACT(", "YEAR",
    "HOUR", "TODATE(", "TOSTRING(", "'DD.MM.YYYY'", "'HH24:NN'", "ROUND(", "HALFUP", "RNDUP", "ABS(", "CEIL(",
    "POWER(", "SQRT(", "RAND(", "ROWNUM", "SYSDATE", "CURRENT_DATE", "MIMETOBIN(", "'QUJD'", ":p", ":s", "?",
    ":'p'", "LASTAUTOINC(", "'abc'", "''", "'%a_'", "ß", "\xC3", "\xFF", "\0"};

std::vector<std::string> ReadCorpus(const std::filesystem::path& Folder) {
  std::vector<std::string> Inputs;
  if (!std::filesystem::is_directory(Folder)) return Inputs;
  std::vector<std::filesystem::path> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    if (Entry.is_regular_file()) Files.push_back(Entry.path());
  // Directory iteration has no specified order. Generate picks entries by index, so without
  // sorting the same seed could mutate different files.
  std::sort(Files.begin(), Files.end());
  for (const auto& File : Files) {
    std::ifstream In(File, std::ios::binary);
    Inputs.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  return Inputs;
}

std::string Generate(std::mt19937& Random, const std::vector<std::string>& Corpus) {
  std::string Input;
  // Mode 0 joins 1 to 24 fragments, mode 1 edits a corpus entry and mode 2 makes 0 to 63 random
  // bytes. An empty corpus falls back to fragments, which also keeps the modulo by its size from
  // dividing by zero.
  const int Mode = static_cast<int>(Random() % 3);
  if (Mode == 0 || Corpus.empty()) {
    const size_t Count = 1 + Random() % 24;
    for (size_t k = 0; k < Count; ++k) {
      const size_t Pick = Random() % std::size(Fragments);
      Input += Pick + 1 == std::size(Fragments) ? std::string(1, '\0') : std::string(Fragments[Pick]);
    }
  } else if (Mode == 1) {
    Input = Corpus[Random() % Corpus.size()];
    const size_t Edits = 1 + Random() % 4;
    // An erase can empty the input, and the next position would then be taken modulo zero.
    for (size_t k = 0; k < Edits && !Input.empty(); ++k) {
      const size_t At = Random() % Input.size();
      switch (Random() % 3) {
        case 0: Input[At] = static_cast<char>(Random()); break;
        // The erase stops at the end of the string: at position 4 of 5 bytes, a count of 3 removes
        // one byte.
        case 1: Input.erase(At, 1 + Random() % 3); break;
        // The reduced range leaves out the NUL entry, which would insert nothing here.
        default: Input.insert(At, Fragments[Random() % (std::size(Fragments) - 1)]);
      }
    }
  } else {
    const size_t Length = Random() % 64;
    for (size_t k = 0; k < Length; ++k) Input += static_cast<char>(Random());
  }
  return Input;
}

int Run(const std::string& Input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Input.data()), Input.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus folder> [generated input count]\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> Corpus = ReadCorpus(argv[1]);
  // A path that is not a folder also arrives here as an empty corpus, so a mistyped one fails
  // instead of passing with generated inputs alone.
  if (Corpus.empty()) {
    std::fprintf(stderr, "no corpus in %s\n", argv[1]);
    return 2;
  }
  const long Generated = argc > 2 ? std::stol(argv[2]) : 1000;
  for (const std::string& Input : Corpus) Run(Input);
  // The generator's sequence is fixed by the C++ standard, and plain modulo avoids
  // library-dependent distributions. Adding a corpus file or fragment still changes which inputs
  // follow.
  std::mt19937 Random(20240229);
  for (long k = 0; k < Generated; ++k) Run(Generate(Random, Corpus));
  std::printf("%zu corpus inputs and %ld generated inputs ran\n", Corpus.size(), Generated);
  return 0;
}
