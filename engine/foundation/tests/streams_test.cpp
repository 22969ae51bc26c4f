/*
 * Exercises the engine's streams: the temporary stream that moves from memory to a file, the
 * memory stream, the read-only view of a shared block, the file stream, and the copy, transfer and
 * gathering helpers built on them. Test data comes from a repeatable generator, and ReadAll
 * rewinds a stream and returns its whole content for comparison. Sizes, positions and allocations
 * are checked along with the bytes, because callers depend on where a stream stands after each
 * operation. Failures are recognised by native error code and, for transfers, by the exact
 * message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

// The same size and seed give the same bytes, and a shorter result is a prefix of a longer one, so
// a test can rebuild its expected data instead of keeping a copy.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 7) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    // Unsigned arithmetic wraps by definition, which keeps the sequence the same on each run. The
    // byte is taken from bit 16 upwards because the low bits of such a generator repeat after
    // short periods.
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// Leaves the stream at its end after a full read, or at 0 when it is empty. A write that follows
// therefore appends, and some tests below rely on that.
std::vector<uint8_t> ReadAll(TStream& s) {
  std::vector<uint8_t> v(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  // An empty vector may have a null data pointer, so nothing is read into it.
  if (!v.empty()) {
    EXPECT_EQ(s.Read(v.data(), static_cast<int64_t>(v.size())), static_cast<int64_t>(v.size()));
  }
  return v;
}

bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

TEST(TemporaryStream, SpillsToAHiddenFileAndReadsBackIdentically) {
  // One byte more than the 1048576 that still stay in memory.
  const auto data = Pattern(1048577);
  std::string fileName;
  {
    TVDRTemporaryStream s;
    ASSERT_EQ(s.Write(data.data(), 1048576), 1048576);
    EXPECT_TRUE(s.InMemory()) << "exactly the limit stays in memory";
    EXPECT_TRUE(s.FileName().empty());
    // Go back and overwrite inside: the size check, not the position, spills.
    s.SetPosition(10);
    // The byte has the value already stored there, so the content still equals the start of data
    // and the size stays at 1048576, yet this write causes the spill.
    ASSERT_EQ(s.Write(data.data() + 10, 1), 1);
    EXPECT_FALSE(s.InMemory());
    // Copied now because the stream is gone by the time the file's absence is checked.
    fileName = s.FileName();
    EXPECT_FALSE(fileName.empty());
    EXPECT_EQ(s.Position(), 11) << "the position survives the spill";
    s.Seek(0, soEnd);
    ASSERT_EQ(s.Write(data.data() + 1048576, 1), 1);
    EXPECT_EQ(s.Size(), 1048577);
    EXPECT_EQ(ReadAll(s), data);
    s.SetPosition(1048570);
    uint8_t tail[16];
    // Only 1048577 - 1048570 = 7 bytes remain, and a short read returns that count instead of
    // failing.
    EXPECT_EQ(s.Read(tail, 16), 7);
    EXPECT_TRUE(std::equal(tail, tail + 7, data.begin() + 1048570));
  }
  // Destroying the stream has removed the file it spilled to.
  EXPECT_FALSE(FileExists(fileName));
}

TEST(TemporaryStream, StaysInMemoryWithTempFilesDisabled) {
  const auto data = Pattern(1048576 + 4096);
  // With true passed here, 4096 bytes beyond the usual limit still do not cause a spill.
  TVDRTemporaryStream s(true);
  ASSERT_EQ(s.Write(data.data(), static_cast<int64_t>(data.size())), static_cast<int64_t>(data.size()));
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(ReadAll(s), data);
}

TEST(MemoryStream, ReadWriteSeekAndSize) {
  // The stream lives in an inner scope so that its destructor has run before the total is compared
  // again.
  const int64_t before = MemoryManager.TotalMemAllocated();
  {
    TVDRMemoryStream s;
    uint8_t byte = 0;
    EXPECT_EQ(s.Read(&byte, 1), 0);
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(s.Write(abc, 3), 3);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.AllocatedBufferSize(), 3) << "first allocation is exact";
    EXPECT_EQ(s.Write(abc, 3), 3);
    // The second write needs 3 + 3 = 6 bytes, and twice that is allocated.
    EXPECT_EQ(s.AllocatedBufferSize(), 12) << "growth doubles the need";
    EXPECT_EQ(s.Read(&byte, 1), 0) << "at the end";
    // Moving past the end changes only the position. The write that follows puts its byte at
    // offset 10, and the gap from 6 to 9 is filled with zeros, which makes the size 11.
    EXPECT_EQ(s.Seek(4, soEnd), 10) << "no clamping";
    EXPECT_EQ(s.Write(abc, 1), 1);
    EXPECT_EQ(s.Size(), 11);
    EXPECT_EQ(ReadAll(s), (std::vector<uint8_t>{'a', 'b', 'c', 'a', 'b', 'c', 0, 0, 0, 0, 'a'}));
    s.SetPosition(8);
    s.SetSize(5);
    EXPECT_EQ(s.Position(), 5) << "position follows a shrink";
    EXPECT_EQ(s.AllocatedBufferSize(), 12) << "shrinking keeps the allocation";
    // Size 0 gives the block back, unlike the shrink to 5 above, which kept all 12 bytes.
    s.SetSize(0);
    EXPECT_EQ(s.Memory(), nullptr);
  }
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before);
}

TEST(MemoryStream, TakesOverAnEngineBlock) {
  auto* block = static_cast<uint8_t*>(MemoryManager.GetMem(4));
  std::iota(block, block + 4, uint8_t{1});
  // No length is passed, so the size of 4 is taken from the block itself. The stream owns the
  // block from here on, and the test must not free it.
  TVDRMemoryStream s(block);
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(ReadAll(s), (std::vector<uint8_t>{1, 2, 3, 4}));
  // A null block with a length reserves room without adding content.
  TVDRMemoryStream preallocated(nullptr, 100);
  EXPECT_EQ(preallocated.Size(), 0);
  EXPECT_EQ(preallocated.AllocatedBufferSize(), 100);
}

// Appends within what was allocated already grow the size without a new
// block; a shrink keeps the block, and the bytes past the new end that a
// later write skips read back as zeros, not as what was there before.
TEST(MemoryStream, AppendsWithinTheAllocationKeepTheBlock) {
  TVDRMemoryStream s(nullptr, 8);
  const void* const block = s.Memory();
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(s.Write(abc, 3), 3);
  EXPECT_EQ(s.Write(abc, 3), 3);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Memory(), block);
  EXPECT_EQ(s.AllocatedBufferSize(), 8);
  // The old bytes at offsets 2 to 5 are still in the block. The next write starts at 4, so offsets
  // 2 and 3 would show 'c' and 'a' again if they were not cleared.
  s.SetSize(2);
  s.Seek(4, soBeginning);
  EXPECT_EQ(s.Write(abc, 2), 2);
  EXPECT_EQ(s.Memory(), block);
  EXPECT_EQ(ReadAll(s), (std::vector<uint8_t>{'a', 'b', 0, 0, 'a', 'b'}));
  // ReadAll left the position at 6, so this appends: 6 + 3 = 9 exceeds the 8 allocated, and the
  // new block holds twice 9. The saved block pointer is no longer compared, as growth may move the
  // data.
  EXPECT_EQ(s.Write(abc, 3), 3) << "past the allocation";
  EXPECT_EQ(s.Size(), 9);
  EXPECT_EQ(s.AllocatedBufferSize(), 18);
  EXPECT_EQ(ReadAll(s), (std::vector<uint8_t>{'a', 'b', 0, 0, 'a', 'b', 'a', 'b', 'c'}));
}

// A view reads its bytes in place and keeps their owner; it never changes
// them.
TEST(SharedBlockStream, ReadsInPlaceAndRefusesChanges) {
  auto owner = std::make_shared<std::vector<uint8_t>>(Pattern(300));
  std::weak_ptr<std::vector<uint8_t>> watch = owner;
  auto view = std::make_unique<TVDRSharedBlockStream>(owner, owner->data() + 100, 150);
  // From here the view holds the only strong reference, and the weak pointer shows whether the
  // vector is still alive.
  owner.reset();
  EXPECT_EQ(view->Size(), 150);
  const std::vector<uint8_t> whole = Pattern(300);
  EXPECT_EQ(ReadAll(*view), std::vector<uint8_t>(whole.begin() + 100, whole.begin() + 250));
  uint8_t piece[8];
  EXPECT_EQ(view->Seek(-5, soEnd), 145);
  EXPECT_EQ(view->Read(piece, 8), 5);
  // Offset 145 of the view is offset 100 + 145 of the vector.
  EXPECT_EQ(piece[0], whole[245]);
  EXPECT_EQ(view->Read(piece, 8), 0);
  // A target before the start is clamped to 0: the position was 150, and 150 - 500 would be
  // negative.
  EXPECT_EQ(view->Seek(-500, soCurrent), 0);
  EXPECT_EQ(native_error_of([&] { view->Write(piece, 1); }), 10115);
  EXPECT_EQ(native_error_of([&] { view->SetSize(0); }), 10116);
  EXPECT_EQ(view->Size(), 150);
  EXPECT_FALSE(watch.expired());
  view.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(EngineStream, CopiesKeepPositionsAndReportProgress) {
  const auto data = Pattern(250000);
  TVDRMemoryStream source;
  source.Write(data.data(), static_cast<int64_t>(data.size()));
  // A position other than 0 shows that the copy takes the whole source from its beginning and then
  // puts the position back.
  source.SetPosition(123);
  std::vector<double> progress;
  source.FOnProgress = [&](TVDRStream* sender, double percent) {
    EXPECT_EQ(sender, &source);
    progress.push_back(percent);
  };
  TVDRMemoryStream target;
  const uint8_t head[] = {9, 9};
  // These two bytes must survive: the copy starts at the target's position 2, so the final size is
  // 2 + 250000.
  target.Write(head, 2);
  source.SaveToStream(target);
  EXPECT_EQ(target.Position(), 2) << "target back where the copy began";
  EXPECT_EQ(source.Position(), 123);
  EXPECT_EQ(target.Size(), 250002);
  ASSERT_EQ(progress.size(), 5u);  // 0, three blocks, 100
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);

  TVDRMemoryStream range;
  // The position counts from the start of target, so 2 skips the head bytes and 1000 is the offset
  // within data. The target's own position stays at 2 afterwards.
  range.LoadFromStreamWithPosition(target, 2 + 1000, 5000);
  EXPECT_EQ(ReadAll(range), std::vector<uint8_t>(data.begin() + 1000, data.begin() + 6000));
  EXPECT_EQ(target.Position(), 2);

  TVDRMemoryStream empty;
  progress.clear();
  empty.FOnProgress = [&](TVDRStream*, double percent) { progress.push_back(percent); };
  TVDRMemoryStream sink;
  empty.SaveToStream(sink);
  // An empty source still reports a start and an end, so a progress display is completed even when
  // no block is copied.
  EXPECT_EQ(progress, (std::vector<double>{0, 100}));
  EXPECT_EQ(sink.Size(), 0);
}

TEST(EngineStream, BlockSizeZeroIsRefused) {
  TVDRMemoryStream a, b;
  a.FBlockSize = 0;
  // Both streams are empty, so the block size is checked even when there is nothing to copy. Each
  // direction has its own code.
  EXPECT_EQ(native_error_of([&] { a.SaveToStream(b); }), 10418);
  EXPECT_EQ(native_error_of([&] { a.LoadFromStream(b); }), 10419);
}

// A target that takes only part of every write.
class ShortWriteStream : public TVDRMemoryStream {
 public:
  // Half is rounded down, so a write of one byte takes nothing. The short count is returned to the
  // caller without an exception.
  int64_t Write(const void* Buffer, int64_t Count) override { return TVDRMemoryStream::Write(Buffer, Count / 2); }
};

TEST(EngineStream, ShortTransfersRaiseWithTheCallersCode) {
  TVDRMemoryStream s;
  const uint8_t bytes[8] = {};
  s.Write(bytes, 8);
  s.SetPosition(6);
  uint8_t in[4];
  try {
    // Two bytes are left after position 6. The message gives the position where the read began,
    // although the stream has moved on by then.
    LoadDataFromStream(in, 4, s, 10186);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(),
              "Cannot read from stream. Position = 6, Stream size = 8, Block size = 4, Bytes Read = 2 - Native error: 10186");
  }
  ShortWriteStream half;
  try {
    SaveDataToStream(bytes, 8, half, 10182);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(),
              "Cannot write to stream. Position = 0, Stream size = 4, Block size = 8, Bytes Write = 4 - Native error: 10182");
  }
  // The report names where the write began, not where it stopped.
  half.SetPosition(2);
  // The stream holds 4 bytes from the first attempt. Four more from position 2 bring its size to
  // 6.
  try {
    SaveDataToStream(bytes, 8, half, 10182);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(),
              "Cannot write to stream. Position = 2, Stream size = 6, Block size = 8, Bytes Write = 4 - Native error: 10182");
  }
  // Whole-stream copies take no code from the caller and raise their own, one for saving and one
  // for loading.
  EXPECT_EQ(native_error_of([&] { s.SaveToStream(half); }), 10147);
  EXPECT_EQ(native_error_of([&] { half.LoadFromStream(s); }), 10149);

  TVDRFileStream file(GetTempFileName(), TVDRFileStream::ModeCreate, true);
  try {
    SetStreamPosition(file, -5, 10500);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(), "Cannot set stream position to -5. Position = 0, Size = 0 - Native error: 10500");
  }
  // Only the negative position is refused; one past the end of an empty file is accepted.
  SetStreamPosition(file, 3, 10500);
  EXPECT_EQ(file.Position(), 3);
}

// Items past the gathered room or count, and one larger than the room,
// reach the stream in the order they were added.
TEST(EngineStream, GatheredItemsKeepTheirOrder) {
  TVDRMemoryStream s;
  TVDRStreamItems items(s);
  std::vector<uint8_t> expected;
  // Records each item in expected as it is added. Several items are temporaries that are gone
  // after the call, so Add must have copied or written their bytes before it returns.
  const auto add = [&](const std::vector<uint8_t>& item) {
    items.Add(item.data(), static_cast<int64_t>(item.size()), 10182);
    expected.insert(expected.end(), item.begin(), item.end());
  };
  // Many small items are followed by 500 and 600 bytes, an empty item and a last single byte. A
  // large item must not overtake smaller ones that are still gathered.
  for (int i = 0; i < 60; ++i) add({static_cast<uint8_t>(i), 7, 7, static_cast<uint8_t>(i)});
  add(std::vector<uint8_t>(500, 3));
  add(Pattern(600));
  add({});
  add({9});
  // Items still gathered are not in the stream until this call, so it has to come before the
  // comparison.
  items.Flush();
  const auto* bytes = static_cast<const uint8_t*>(s.Memory());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + s.GetSize()), expected);
}

TEST(EngineStream, AGatheredWriteThatFallsShortNamesTheItemItStoppedIn) {
  ShortWriteStream half;
  TVDRStreamItems items(half);
  items.AddValue<int32_t>(1, 10501);
  items.AddValue<int32_t>(2, 10502);
  try {
    // Both values go out as one write of 8 bytes, of which 4 are taken. That completes the first
    // item, so the error carries the second item's code, its start at 4 and 0 bytes written.
    // Written separately, the first value would already have failed with 10501.
    items.Flush();
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(),
              "Cannot write to stream. Position = 4, Stream size = 4, Block size = 4, Bytes Write = 0 - Native error: 10502");
  }
}

TEST(FileStream, CreateOpenResizeAndFailures) {
  const std::string name = GetTempFileName();
  // The temporary name comes with an existing file, so the create mode below opens over one.
  EXPECT_TRUE(FileExists(name));
  const auto data = Pattern(1000);
  {
    TVDRFileStream f(name, TVDRFileStream::ModeCreate);
    EXPECT_EQ(f.Write(data.data(), 1000), 1000);
    // 900 lies beyond the new size of 500 and is pulled back, while the later position 100 lies
    // within 200 and stays.
    f.SetPosition(900);
    f.SetSize(500);
    EXPECT_EQ(f.Position(), 500) << "position moved to the new end";
    f.SetPosition(100);
    f.SetSize(200);
    EXPECT_EQ(f.Position(), 100);
  }
  {
    // The file stream above is closed by its scope before the file is loaded by name.
    TVDRMemoryStream m;
    m.LoadFromFile(name);
    EXPECT_EQ(ReadAll(m), std::vector<uint8_t>(data.begin(), data.begin() + 200));
  }
  const std::string missing = name + ".missing";
  try {
    TVDRFileStream f(missing, 2);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(), "Cannot open file. FileName = " + missing + ", Mode = 2 - Native error: 10105");
  }
  // A failed create has a different code from a failed open, 10104 against 10105.
  EXPECT_EQ(native_error_of([] { TVDRFileStream f("/nonexistent-folder/x", TVDRFileStream::ModeCreate); }), 10104);
  TVDRMemoryStream m;
  m.Write("xyz", 3);
  // The file still holds 200 bytes. Reading back exactly three shows that saving replaces the old
  // content instead of overwriting its start.
  m.SaveToFile(name);
  // This stream is still open when the name is unlinked, which POSIX permits; the data goes away
  // when the stream closes.
  TVDRFileStream back(name, 0);
  EXPECT_EQ(ReadAll(back), (std::vector<uint8_t>{'x', 'y', 'z'}));
  ::unlink(name.c_str());
}

}  // namespace
