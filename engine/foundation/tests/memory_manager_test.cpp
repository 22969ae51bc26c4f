/*
 * Exercises the shared MemoryManager object: byte accounting, the guard check on release, refused
 * pointers and sizes, the limit and reallocation, and then VDRMove on overlapping ranges. The
 * manager is global state, so the fixture records its allocated total before each body and the
 * tests compare against that starting point, not against zero. Refusals arrive as EVDRException,
 * and the tests read its native code either through native_error_of or in a catch block when the
 * message matters too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <numeric>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

class MemoryManagerTest : public ::testing::Test {
 protected:
  // The limit outlives a test because the manager is shared. Resetting it here, and not at the end
  // of a body, also covers a test that stops early.
  void TearDown() override { MemoryManager.SetMaxMemorySize(0); }
  const int64_t before_ = MemoryManager.TotalMemAllocated();
};

TEST_F(MemoryManagerTest, BalancedUseReturnsCounterToStart) {
  void* a = MemoryManager.GetMem(100);
  auto* b = static_cast<uint8_t*>(MemoryManager.AllocMem(50));
  // Only the requested bytes count, 100 + 50, and nothing for the guard or other bookkeeping
  // around a block.
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before_ + 150);
  EXPECT_EQ(MemoryManager.GetMemoryBufferSize(a), 100);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(b[i], 0);
  MemoryManager.ReallocMem(b, 500);
  // The old 50 bytes leave the total and the new 500 enter it: 150 - 50 + 500 = 600.
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before_ + 600);
  MemoryManager.FreeAndNillMem(a);
  EXPECT_EQ(a, nullptr);
  MemoryManager.FreeMem(b);
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before_);
}

TEST_F(MemoryManagerTest, OverrunIsReportedAfterTheBlockIsFreed) {
  auto* p = static_cast<uint8_t*>(MemoryManager.GetMem(16));
  p[16] = 0xAB;  // one byte past the end, into the trailer guard
  try {
    MemoryManager.FreeAndNillMem(p);
    FAIL() << "overrun not detected";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 30137);
    EXPECT_EQ(e.Message(), "Memory overrun detected - Native error: 30137");
  }
  // The exception is raised after the release, so the pointer is already null and the 16 bytes are
  // off the counter. A handler must not free the block again.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before_);
}

TEST_F(MemoryManagerTest, ForeignPointersAreRefused) {
  // A pointer with enough room before it that is not a block of ours.
  std::array<uint8_t, 64> foreign{};
  void* p = foreign.data() + 16;
  try {
    MemoryManager.FreeAndNillMem(p);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(), "Invalid pointer - Native error: 30001");
  }
  // Unlike the overrun case, a refused pointer keeps its value, since nothing was released.
  EXPECT_EQ(p, foreign.data() + 16);
  EXPECT_EQ(native_error_of([&] { (void)MemoryManager.GetMemoryBufferSize(p); }), 30005);
  try {
    MemoryManager.ReallocMem(p, 10);
    FAIL();
  } catch (const EVDRException& e) {
    // Reallocation wraps the inner failure: the outer code is 30014, and the 30002 text is found
    // inside its message.
    EXPECT_EQ(e.NativeError(), 30014);
    EXPECT_NE(e.Message().find("Invalid pointer - Native error: 30002"), std::string::npos);
  }
  EXPECT_EQ(MemoryManager.GetMemoryBufferSize(nullptr), 0);
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before_);
}

TEST_F(MemoryManagerTest, LimitIsEnforced) {
  MemoryManager.SetMaxMemorySize(before_ + 1000);
  // 990 of the 1000 bytes are taken, so 11 more are refused while 10 more fit: the limit itself
  // may be reached exactly.
  void* big = MemoryManager.GetMem(990);
  EXPECT_EQ(native_error_of([] { (void)MemoryManager.GetMem(11); }), 30004);
  try {
    (void)MemoryManager.GetMem(11);
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(), "Memory limit exceeded (Limit = " + std::to_string(before_ + 1000) +
                               " bytes) - Native error: 30004");
  }
  void* last = MemoryManager.GetMem(10);
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before_ + 1000);
  MemoryManager.FreeMem(last);
  MemoryManager.FreeMem(big);
  const int64_t free = MemoryManager.GetFreeMemorySize();
  EXPECT_GT(MemoryManager.FreeSystemMemorySize(), 0);
  EXPECT_EQ(free, std::min<int64_t>(before_ + 1000, MemoryManager.FreeSystemMemorySize()));
}

TEST_F(MemoryManagerTest, RefusedRequests) {
  EXPECT_EQ(native_error_of([] { (void)MemoryManager.GetMem(0); }), 30286);
  EXPECT_EQ(native_error_of([] { (void)MemoryManager.AllocMem(0); }), 30286);
  // No limit is set in this test, so a request of 2^40 bytes fails with 30015 and not with the
  // limit's 30004.
  EXPECT_EQ(native_error_of([] { (void)MemoryManager.GetMem(int64_t{1} << 40); }), 30015);
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before_);
}

TEST_F(MemoryManagerTest, ReallocKeepsContentAndClearsTail) {
  auto* p = static_cast<uint8_t*>(MemoryManager.GetMem(10));
  // The values 1 to 10 contain no zero, so a kept byte cannot be mistaken for a cleared one.
  std::iota(p, p + 10, uint8_t{1});
  MemoryManager.ReallocMemAndClearTail(p, 20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(p[i], 0);
  MemoryManager.ReallocMem(p, 10);
  EXPECT_EQ(MemoryManager.GetMemoryBufferSize(p), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
  MemoryManager.FreeAndNillMem(p);
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before_);
}

TEST(VDRMoveTest, OverlappingMovesMatchACopyThroughABuffer) {
  // Each shift is smaller than the 8 bytes moved, so source and target overlap in both directions.
  // With shift 2, a plain ascending byte copy would read position 12 after it had been overwritten
  // with the value 10.
  for (int shift : {-5, -3, -2, -1, 1, 2, 3, 5}) {
    SCOPED_TRACE(shift);
    std::array<uint8_t, 32> area{};
    std::iota(area.begin(), area.end(), uint8_t{0});
    auto expected = area;
    std::array<uint8_t, 8> tmp{};
    std::memcpy(tmp.data(), area.data() + 10, 8);
    std::memcpy(expected.data() + 10 + shift, tmp.data(), 8);
    // The source comes first and the target second, the reverse of memcpy.
    VDRMove(area.data() + 10, area.data() + 10 + shift, 8);
    EXPECT_EQ(area, expected);
  }
}

}  // namespace
