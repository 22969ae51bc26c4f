/*
 * Runs one sequence of reads, writes and seeks on a memory stream and a file stream, then checks
 * what only files or copying can show. exercise expects an empty stream at position 0 and leaves
 * seven bytes behind, a size FileStream counts on when it opens the file again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/rtl/Stream.h"

namespace {

std::string temp_path(const char* name) { return testing::TempDir() + name; }

// The same checks for every kind of stream.
void exercise(TStream& s) {
  const char data[] = "0123456789";
  s.WriteBuffer(data, 10);
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Seek(-4, soFromEnd), 6);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 4);  // short read at the end
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(s.Read(buf, 8), 0);
  s.SetPosition(2);
  EXPECT_EQ(s.Seek(3, soFromCurrent), 5);
  s.ReadBuffer(buf, 2);
  EXPECT_EQ(std::string(buf, 2), "56");
  s.SetPosition(8);
  // Only two bytes are left at position 8. Read would return a short count, ReadBuffer raises.
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
  s.SetSize(4);
  EXPECT_EQ(s.Size(), 4);
  EXPECT_LE(s.Position(), 4);
  s.SetPosition(0);
  s.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // Past the end: the gap reads as zero bytes.
  s.SetPosition(6);
  // The stream has 4 bytes and the position is 6, so this write adds the bytes 4 to 6.
  s.WriteBuffer("x", 1);
  EXPECT_EQ(s.Size(), 7);
  s.SetPosition(4);
  s.ReadBuffer(buf, 3);
  // The length is given because the literal starts with zero bytes; without it the string would be
  // empty.
  EXPECT_EQ(std::string(buf, 3), std::string("\0\0x", 3));
}

TEST(Stream, MemoryStream) {
  TMemoryStream s;
  exercise(s);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(Stream, FileStream) {
  const std::string path = temp_path("rtl_stream.bin");
  {
    // The block ends the writing stream before the file is opened again.
    TFileStream s(path, fmCreate);
    exercise(s);
  }
  TFileStream read(path, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(read.Size(), 7);
  EXPECT_EQ(read.Write("y", 1), 0);  // opened for reading only
  EXPECT_THROW(read.WriteBuffer("y", 1), EWriteError);
  std::remove(path.c_str());
}

TEST(Stream, OpenErrorsNameTheFile) {
  const std::string missing = temp_path("rtl_no_such_dir/file.bin");
  try {
    TFileStream s(missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_THROW(TFileStream(missing, fmCreate), EFCreateError);
  EXPECT_THROW(TFileStream(testing::TempDir(), fmOpenRead), EFOpenError);  // a folder
}

TEST(Stream, CopyFromAndSixtyFourBitPositions) {
  TMemoryStream source;
  std::string text(3 << 20, 'a');  // more than one copy chunk
  text[text.size() - 1] = 'z';
  source.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  // With count 0 the copy must start over from the beginning of the source; from position 5 it
  // would be five bytes short.
  source.SetPosition(5);
  TMemoryStream all;
  EXPECT_EQ(all.CopyFrom(source, 0), static_cast<int64_t>(text.size()));  // 0: everything
  EXPECT_EQ(all.Size(), source.Size());
  source.SetPosition(static_cast<int64_t>(text.size()) - 2);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(source, 2), 2);
  EXPECT_EQ(std::memcmp(part.Memory(), "az", 2), 0);
  EXPECT_THROW(part.CopyFrom(source, 1), EReadError);

  const std::string path = temp_path("rtl_sparse.bin");
  TFileStream big(path, fmCreate);
  // 4294967306 does not fit in 32 bits, so a position cut to that width would come back as 10.
  const int64_t beyond_4g = (int64_t{1} << 32) + 10;
  EXPECT_EQ(big.Seek(beyond_4g, soFromBeginning), beyond_4g);
  big.WriteBuffer("!", 1);
  EXPECT_EQ(big.Size(), beyond_4g + 1);
  big.SetSize(0);
  std::remove(path.c_str());
}

}  // namespace
