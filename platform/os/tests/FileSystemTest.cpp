/*
 * Exercises the file system functions on real files in a scratch folder: copying, renaming,
 * look-up without regard to case, listing, creating, removing and syncing. Failures are checked by
 * their errno value and, for copies and renames, by what is left in the folder afterwards. Most
 * tests prepare files with write_file, make the call and compare contents or names.
 */
#include "platform/os/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "platform/os/OsError.h"
#include "platform/os/tests/OsTestSupport.h"

namespace {

using os_test::read_file;
using os_test::write_file;

// Fails the test when the call returns normally or throws an OsError with another code. An
// exception of another type is not caught here and reaches the test framework, which reports it as
// a failure.
template <typename Call>
void expect_os_error(Call call, int code) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const os::OsError& error) {
    EXPECT_EQ(error.code(), code) << error.what();
  }
}

// Keeps the order of list_folder, so the comparisons with literal name lists below also depend on
// its sorting.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : os::list_folder(folder)) names.push_back(entry.name);
  return names;
}

class FileSystemTest : public os_test::ScratchTest {};

TEST_F(FileSystemTest, CopyReproducesEveryByteAroundBlockBoundaries) {
  const os::CopyOptions options{16, {}};
  // With blocks of 16 these sizes give no data, a single byte, one byte less than a block, exactly
  // one block, one byte more, three full blocks, and 62 blocks plus 8 bytes.
  for (const std::size_t size : {0, 1, 15, 16, 17, 48, 1000}) {
    std::string content(size, '\0');
    // Steps of 7 repeat only after 256 bytes, so neighbouring blocks differ and a block written
    // twice or in the wrong place is noticed.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + size);
    write_file(file("source"), content);
    // The old text has 44 bytes, so for the sizes up to 17 any part of it left behind the new
    // content would show.
    write_file(file("target"), "old content that is longer than some sources");
    os::copy_file(file("source"), file("target"), options);
    EXPECT_EQ(read_file(file("target")), content) << size;
    // No working file may remain beside the target after a successful copy.
    EXPECT_EQ(names_in(scratch_.path()), (std::vector<std::string>{"source", "target"})) << size;
  }
}

TEST_F(FileSystemTest, CopyWithDefaultBlocksCreatesTarget) {
  // The extra 5 bytes leave a partial last block for any block size that is a power of two above
  // 1.
  const std::string content(3 * 1024 * 1024 + 5, 'z');
  write_file(file("zr45v2.vdr"), content);
  os::copy_file(file("zr45v2.vdr"), file("copy.vdr"));
  EXPECT_EQ(read_file(file("copy.vdr")), content);
}

TEST_F(FileSystemTest, FailedCopyLeavesOldTargetAndNoPartialFile) {
  write_file(file("source"), std::string(100, 'n'));
  os::create_folder(file("folder"));
  struct Case {
    const char* what;
    std::string source;
    os::CopyOptions options;
  };
  const Case cases[] = {
      {"fails after the first block",
       file("source"),
       {10, [](std::uint64_t copied) {
          // Breaks off the copy of 100 bytes once 10 are reported, when the new content is still
          // incomplete.
          if (copied >= 10) throw std::runtime_error("disk gone");
        }}},
      {"source missing", file("missing"), {}},
      {"source cannot be read", file("folder"), {}},
  };
  for (const auto& c : cases) {
    write_file(file("target"), "old");
    // Accepts any exception, because the first case throws a runtime_error from the callback and
    // not an OsError.
    EXPECT_ANY_THROW(os::copy_file(c.source, file("target"), c.options)) << c.what;
    EXPECT_EQ(read_file(file("target")), "old") << c.what;
    // A partial file left under any name in this folder would make the list differ.
    EXPECT_EQ(names_in(scratch_.path()), (std::vector<std::string>{"folder", "source", "target"}))
        << c.what;
  }
}

TEST_F(FileSystemTest, CopyReportsWhichSideFailed) {
  write_file(file("source"), "data");
  try {
    os::copy_file(file("missing"), file("target"));
    ADD_FAILURE() << "copied";
  } catch (const os::OsError& error) {
    EXPECT_EQ(error.code(), ENOENT);
    // The path in the error is what tells a caller that the source failed, since a missing target
    // folder gives the same ENOENT.
    EXPECT_EQ(error.path(), file("missing"));
  }
  try {
    os::copy_file(file("source"), file("no-folder/target"));
    ADD_FAILURE() << "copied";
  } catch (const os::OsError& error) {
    EXPECT_EQ(error.code(), ENOENT);
    // Only the folder part is compared, which leaves open the exact file name that the copy tried
    // to create there.
    EXPECT_NE(error.path().find("no-folder/"), std::string::npos) << error.path();
  }
}

TEST_F(FileSystemTest, RenameReplacesOnlyWhenAsked) {
  write_file(file("a"), "A");
  write_file(file("b"), "B");
  // The refusal must leave both files as they were, which the two reads below confirm.
  expect_os_error([&] { os::rename_file(file("a"), file("b"), os::Replace::no); }, EEXIST);
  EXPECT_EQ(read_file(file("a")), "A");
  EXPECT_EQ(read_file(file("b")), "B");

  os::rename_file(file("a"), file("b"), os::Replace::yes);
  EXPECT_FALSE(os::exists(file("a")));
  EXPECT_EQ(read_file(file("b")), "A");

  // Replace::no still renames when the new name is free.
  os::rename_file(file("b"), file("c"), os::Replace::no);
  EXPECT_EQ(read_file(file("c")), "A");
  // The name "b" was moved away just above, so now the source is missing.
  expect_os_error([&] { os::rename_file(file("b"), file("d"), os::Replace::yes); }, ENOENT);
}

TEST_F(FileSystemTest, CaseInsensitiveLookup) {
  for (const char* name : {"Ibk.TXT", "SPRACHE.txt", "Äpfel.txt", "zr45v2.vdr"}) {
    write_file(file(name), name);
  }
  os::create_folder(file("Reserve"));
  struct Case {
    const char* wanted;
    const char* found;  // nullptr: none
  };
  // The rows without a match show the limits: a shorter name and one with a trailing dot do not
  // match, and "Ä" equals "ä" but not "A". The result carries the spelling on disk, and folders
  // are found like files.
  const Case cases[] = {
      {"IBK.txt", "Ibk.TXT"},       {"ibk.txt", "Ibk.TXT"},     {"Ibk.TXT", "Ibk.TXT"},
      {"sprache.TXT", "SPRACHE.txt"}, {"äPFEL.TXT", "Äpfel.txt"}, {"RESERVE", "Reserve"},
      {"ZR45V2.VDR", "zr45v2.vdr"}, {"IBK.tx", nullptr},        {"IBK.txt.", nullptr},
      {"Apfel.txt", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = os::find_case_insensitive(scratch_.path(), c.wanted);
    if (c.found == nullptr) {
      EXPECT_FALSE(found) << c.wanted << " found " << *found;
    } else {
      // value_or turns a missing result into a readable mismatch instead of an access to an empty
      // optional.
      EXPECT_EQ(found.value_or("none"), file(c.found)) << c.wanted;
    }
  }
}

TEST_F(FileSystemTest, CaseInsensitiveLookupPrefersExactName) {
  write_file(file("A.txt"), "upper");
  write_file(file("a.txt"), "lower");
  // Both files fit either request when case is ignored, so asking in both directions shows that
  // the exact spelling wins and not simply the first in order.
  EXPECT_EQ(os::find_case_insensitive(scratch_.path(), "a.txt"), file("a.txt"));
  EXPECT_EQ(os::find_case_insensitive(scratch_.path(), "A.txt"), file("A.txt"));
  // A missing folder is an error here, whereas FolderNames::of_existing returns no value for it.
  expect_os_error([&] { os::find_case_insensitive(file("missing"), "A.txt"); }, ENOENT);
}

TEST_F(FileSystemTest, CaseInsensitiveLookupTakesTheSmallestOfSeveralSpellings) {
  for (const char* name : {"b.TXT", "B.txt", "B.Txt"}) write_file(file(name), name);
  // Capitals sort before small letters in byte order, so "B.Txt" comes before "B.txt", and both
  // before "b.TXT".
  EXPECT_EQ(os::find_case_insensitive(scratch_.path(), "b.txt"), file("B.Txt"));
}

TEST_F(FileSystemTest, CaseInsensitiveLookupReadsAFolderLongerThanOneRead) {
  // Far more entry bytes than one read of the folder returns.
  constexpr int kFiles = 1500;
  // With this stem each name has 49 to 52 characters, and the 1500 names alone take 76890 bytes.
  const std::string stem(48, 'n');
  for (int i = 0; i < kFiles; ++i) write_file(file(stem + std::to_string(i)), "");
  // Names spread over the whole folder, whatever order it keeps them in.
  const std::string upper_stem(stem.size(), 'N');
  for (int i = 0; i < kFiles; i += 100)
    EXPECT_EQ(os::find_case_insensitive(scratch_.path(), upper_stem + std::to_string(i)),
              file(stem + std::to_string(i)));
  // A name that matches nothing forces the search through the whole folder, and it must still end
  // without a result.
  EXPECT_FALSE(os::find_case_insensitive(scratch_.path(), upper_stem + "X"));
}

// One reading of a folder answers several look-ups as find_case_insensitive
// would: an exact name wins over other spellings, else the smallest of
// them; contains takes the name as it is. A missing folder, or a file in
// its place, has no names instead of an error.
TEST_F(FileSystemTest, FolderNamesAnswerLookUpsFromOneReading) {
  for (const char* name : {"a.txt", "A.txt", "b.TXT", "B.Txt", "zr45v2.vdr.neu-journal"}) write_file(file(name), name);
  const os::FolderNames names(scratch_.path());
  struct Case {
    const char* wanted;
    const char* found;  // nullptr: none
    bool contained;
  };
  // The last column differs from the second where the case differs: "A.TXT" finds "A.txt", the
  // smaller of two spellings, but is not contained. The name ending in ".neu" is just the
  // beginning of an existing one and must not match.
  const Case cases[] = {
      {"a.txt", "a.txt", true},  {"A.txt", "A.txt", true},   {"A.TXT", "A.txt", false},
      {"b.txt", "B.Txt", false}, {"B.Txt", "B.Txt", true},   {"ZR45V2.VDR.NEU-JOURNAL", "zr45v2.vdr.neu-journal", false},
      {"c.txt", nullptr, false}, {"zr45v2.vdr.neu", nullptr, false},
  };
  for (const Case& c : cases) {
    const auto found = names.find_case_insensitive(c.wanted);
    if (c.found == nullptr) {
      EXPECT_FALSE(found) << c.wanted << " found " << *found;
    } else {
      EXPECT_EQ(found.value_or("none"), file(c.found)) << c.wanted;
    }
    EXPECT_EQ(names.contains(c.wanted), c.contained) << c.wanted;
  }
  EXPECT_FALSE(os::FolderNames::of_existing(file("missing")));
  EXPECT_FALSE(os::FolderNames::of_existing(file("a.txt"))) << "a file is no folder";
  // ASSERT stops the test here, because the next line dereferences the result.
  ASSERT_TRUE(os::FolderNames::of_existing(scratch_.path()));
  EXPECT_TRUE(os::FolderNames::of_existing(scratch_.path())->contains("b.TXT"));
  // The constructor reports a missing folder as an error; only of_existing turns that into an
  // empty result.
  expect_os_error([&] { os::FolderNames{file("missing")}; }, ENOENT);
}

TEST_F(FileSystemTest, ListFolderGivesSortedEntriesWithKinds) {
  write_file(file("b.vdr"), "");
  write_file(file(".hidden"), "");
  os::create_folders(file("a/x"));
  // The link points to a folder and is expected as one below, so the kind is that of its
  // destination.
  std::filesystem::create_symlink(file("a"), file("link"));
  const auto entries = os::list_folder(scratch_.path());
  // The loop below indexes expected by the number of entries, so a different count has to stop the
  // test first. Four entries also means that "." and ".." are left out.
  ASSERT_EQ(entries.size(), 4u);
  const std::pair<const char*, bool> expected[] = {
      {".hidden", false}, {"a", true}, {"b.vdr", false}, {"link", true}};
  // The dot sorts before the letters, which puts ".hidden" first.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(entries[i].is_folder, expected[i].second) << entries[i].name;
  }
  expect_os_error([&] { os::list_folder(file("missing")); }, ENOENT);
  expect_os_error([&] { os::list_folder(file("b.vdr")); }, ENOTDIR);
}

TEST_F(FileSystemTest, FolderCreationAndRemoval) {
  os::create_folders(file("Arbeit/reserve/deep"));
  EXPECT_TRUE(os::is_folder(file("Arbeit/reserve/deep")));
  os::create_folders(file("Arbeit/reserve"));  // existing levels are fine

  // create_folder makes a single level: an existing name is an error, and so is a missing parent.
  // create_folders differs in both points.
  expect_os_error([&] { os::create_folder(file("Arbeit")); }, EEXIST);
  expect_os_error([&] { os::create_folder(file("x/y")); }, ENOENT);
  write_file(file("plain"), "");
  // A plain file cannot serve as a level of the path, neither in the middle nor at the end.
  EXPECT_THROW(os::create_folders(file("plain/sub")), os::OsError);
  EXPECT_THROW(os::create_folders(file("plain")), os::OsError);

  // "Arbeit" still holds "reserve"; removal must refuse and not delete the contents along with it.
  expect_os_error([&] { os::remove_folder(file("Arbeit")); }, ENOTEMPTY);
  os::remove_folder(file("Arbeit/reserve/deep"));
  EXPECT_FALSE(os::exists(file("Arbeit/reserve/deep")));
}

TEST_F(FileSystemTest, SizeExistsAndRemove) {
  write_file(file("f"), "12345");
  EXPECT_TRUE(os::exists(file("f")));
  EXPECT_FALSE(os::is_folder(file("f")));
  EXPECT_EQ(os::file_size(file("f")), 5u);
  // A folder is refused with EISDIR instead of yielding whatever size the system records for it.
  expect_os_error([&] { os::file_size(scratch_.path()); }, EISDIR);
  expect_os_error([&] { os::file_size(file("missing")); }, ENOENT);

  os::remove_file(file("f"));
  EXPECT_FALSE(os::exists(file("f")));
  expect_os_error([&] { os::remove_file(file("f")); }, ENOENT);
  os::create_folder(file("d"));
  // No particular code is expected, since systems differ: Linux reports EISDIR for unlinking a
  // folder, POSIX names EPERM.
  EXPECT_THROW(os::remove_file(file("d")), os::OsError);
  EXPECT_TRUE(os::is_folder(file("d")));
}

TEST_F(FileSystemTest, SyncOfFileAndFolder) {
  write_file(file("f"), "x");
  // Whether data reached the disk cannot be seen from here, so the test shows that syncing
  // succeeds on valid paths and reports invalid ones.
  os::sync_file(file("f"));
  os::sync_folder(scratch_.path());
  expect_os_error([&] { os::sync_file(file("missing")); }, ENOENT);
  // sync_folder must insist on a folder, although syncing a plain file would be possible.
  expect_os_error([&] { os::sync_folder(file("f")); }, ENOTDIR);
}

}  // namespace
