/*
 * Exercises FileHandle on real files in a scratch folder: opening under the different
 * dispositions, reads and writes at given positions, writes gathered from pieces, refusals and
 * moves. Contents are mostly checked through the separate read_file helper, so that an error
 * shared by FileHandle's own reading and writing cannot hide.
 */
#include "platform/os/FileHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/OsError.h"
#include "platform/os/tests/OsTestSupport.h"

namespace {

using os::Access;
using os::Disposition;
using os::FileHandle;
using os_test::read_file;
using os_test::write_file;

class FileHandleTest : public os_test::ScratchTest {};

TEST_F(FileHandleTest, DispositionsAgainstExistingAndMissingFiles) {
  struct Case {
    Disposition disposition;
    bool exists;
    int error;                // 0: opens
    const char* content_after;  // nullptr: no file
  };
  // Where opening fails, the last column also checks that nothing was changed or created:
  // create_new on an existing file must leave "old" in it.
  const Case cases[] = {
      {Disposition::open_existing, true, 0, "old"},
      {Disposition::open_existing, false, ENOENT, nullptr},
      {Disposition::open_always, true, 0, "old"},
      {Disposition::open_always, false, 0, ""},
      {Disposition::create_always, true, 0, ""},
      {Disposition::create_always, false, 0, ""},
      {Disposition::create_new, true, EEXIST, "old"},
      {Disposition::create_new, false, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string path = file("f");
    // Clears what the previous case left; the result is ignored because the first case has nothing
    // to remove.
    std::remove(path.c_str());
    if (c.exists) write_file(path, "old");
    try {
      const FileHandle handle(path, Access::read_write, c.disposition);
      // Reached only when the open succeeded, so a case that should have failed is reported here.
      EXPECT_EQ(c.error, 0) << static_cast<int>(c.disposition) << " opened";
      EXPECT_TRUE(handle.is_open());
    } catch (const os::OsError& error) {
      EXPECT_EQ(error.code(), c.error) << error.what();
      EXPECT_EQ(error.path(), path);
    }
    // The handle went out of scope with the try block, so the file is examined after its end.
    if (c.content_after == nullptr) {
      EXPECT_FALSE(std::ifstream(path));
    } else {
      EXPECT_EQ(read_file(path), c.content_after) << static_cast<int>(c.disposition);
    }
  }
}

TEST_F(FileHandleTest, PositionedReadsAndWrites) {
  const FileHandle handle(file("f"), Access::read_write, Disposition::create_always);
  handle.write_at("hello", 5, 0);
  handle.write_at("XY", 2, 10);  // beyond the end: the gap reads as zeros
  EXPECT_EQ(handle.size(), 12u);
  // The explicit length 12 is needed: without it the string would stop at the first zero byte.
  EXPECT_EQ(read_file(file("f")), std::string("hello\0\0\0\0\0XY", 12));

  char buffer[8] = {};
  // The file has 12 bytes, so reading 8 from position 8 yields 4: the last two zeros of the gap,
  // then "XY".
  EXPECT_EQ(handle.read_at(buffer, 8, 8), 4u) << "short only at the end";
  EXPECT_EQ(std::string(buffer, 4), std::string("\0\0XY", 4));
  EXPECT_EQ(handle.read_at(buffer, 8, 100), 0u);

  handle.truncate(3);
  EXPECT_EQ(handle.size(), 3u);
  EXPECT_EQ(read_file(file("f")), "hel");
  // Growing again must bring zeros, not the "lo" that was cut off before.
  handle.truncate(6);
  EXPECT_EQ(read_file(file("f")), std::string("hel\0\0\0", 6));
  handle.sync();
}

// Pieces go to the file back to back from the offset, empty ones taking no
// room, more of them than the system takes in one call as well.
TEST_F(FileHandleTest, PiecesAreWrittenOneAfterTheOther) {
  std::vector<std::string> many;
  // The 2500 pieces exceed the 1024 that Linux takes in one writev call. The changing digit makes
  // a lost or swapped piece show up in the content.
  for (int k = 0; k < 2500; ++k) many.push_back(std::to_string(k % 10) + "ab");
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"three at the start", {"abc", "", "de", "f"}, 0},
      {"past the end, gap of zeros", {"XY", "Z"}, 7},
      {"more pieces than one call takes", many, 1},
      {"one large piece", {std::string(3 << 20, 'q')}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileHandle handle(file("f"), Access::read_write, Disposition::create_always);
    handle.write_at("0123", 4, 0);
    // The pieces refer to the strings in c.pieces, which stay in place until after the write.
    std::vector<os::WritePiece> pieces;
    std::string joined;
    for (const std::string& piece : c.pieces) {
      pieces.push_back({piece.data(), piece.size()});
      joined += piece;
    }
    handle.write_pieces_at(pieces, c.offset);
    std::string expected = "0123";
    // Builds the expected content in memory. For offset 7, "0123" grows to 7 bytes with zeros,
    // min(3, 0) replaces nothing and "XYZ" is appended, giving 10 bytes. For offset 0, min(6, 4)
    // replaces all four old bytes with "abcdef".
    if (expected.size() < c.offset) expected.resize(c.offset, '\0');
    expected.replace(c.offset, std::min(joined.size(), expected.size() - c.offset), joined);
    EXPECT_EQ(read_file(file("f")), expected);
  }
  const FileHandle reader(file("f"), Access::read_only, Disposition::open_existing);
  const os::WritePiece piece{"x", 1};
  // Even a valid piece at a valid offset must be refused when the handle is read-only.
  EXPECT_THROW(reader.write_pieces_at({&piece, 1}, 0), os::OsError);
  const FileHandle writer(file("f"), Access::read_write, Disposition::open_existing);
  EXPECT_THROW(writer.write_pieces_at({&piece, 1}, ~0ull), os::OsError);
}

TEST_F(FileHandleTest, ReadOnlyAndClosedHandlesRefuse) {
  write_file(file("f"), "abc");
  const FileHandle reader(file("f"), Access::read_only, Disposition::open_existing);
  EXPECT_THROW(reader.write_at("x", 1, 0), os::OsError);
  EXPECT_THROW(reader.truncate(0), os::OsError);
  // The refused write and truncation must not have touched the file.
  EXPECT_EQ(read_file(file("f")), "abc");

  FileHandle handle(file("f"), Access::read_write, Disposition::open_existing);
  handle.close();
  EXPECT_FALSE(handle.is_open());
  char c;
  EXPECT_THROW(handle.read_at(&c, 1, 0), os::OsError);
  EXPECT_THROW(handle.size(), os::OsError);
  handle.close();  // closing twice is harmless
}

TEST_F(FileHandleTest, MoveTransfersTheDescriptor) {
  FileHandle first(file("f"), Access::read_write, Disposition::create_always);
  const int fd = first.fd();
  FileHandle second = std::move(first);
  // Using the moved-from handle is deliberate: it must report itself closed, or two handles would
  // claim one descriptor.
  EXPECT_FALSE(first.is_open());
  EXPECT_EQ(second.fd(), fd);
  second.write_at("m", 1, 0);
  FileHandle third(file("g"), Access::read_write, Disposition::create_always);
  third = std::move(second);
  // The third handle had file "g" open; assignment must replace both its descriptor and its path,
  // so that later errors name the right file.
  EXPECT_EQ(third.fd(), fd);
  EXPECT_EQ(third.path(), file("f"));
}

TEST_F(FileHandleTest, HugePositionsAreRefused) {
  const FileHandle handle(file("f"), Access::read_write, Disposition::create_always);
  char c = 0;
  // ~0ull is above the largest off_t and would turn into -1 if it were merely cast, so the calls
  // have to refuse it.
  EXPECT_THROW(handle.read_at(&c, 1, ~0ull), os::OsError);
  EXPECT_THROW(handle.write_at(&c, 1, ~0ull), os::OsError);
  EXPECT_THROW(handle.truncate(~0ull), os::OsError);
}

}  // namespace
