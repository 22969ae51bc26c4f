#include "engine/foundation/VDRMemoryManager.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "engine/foundation/VDRError.h"

#ifdef ZR_FAST_ALLOCATOR
#include <mimalloc.h>
#endif

constinit TVDRMemoryManager MemoryManager;

#ifdef ZR_FAST_ALLOCATOR
namespace {
// Memory a statement freed stays with the process for two seconds instead of
// the allocator's 25 ms before it goes back to the system, so that the next
// statements reuse it without faulting its pages in again.
constexpr long kKeepFreedMemoryMs = 2000;
// The allocator's own memory is asked of the system in 2 MiB pages where the
// system has them, not in 4 KiB ones: a company copied into memory touches
// hundreds of MiB it has not used before, and on our virtual machines the
// first touch of each page costs tens of microseconds (a 200 MiB company's
// copy into memory 0.8 -> 0.2 s, its first 2.0 -> 0.7 s in one process).
const bool kAllocatorTuned = [] {
  mi_option_set(mi_option_decommit_delay, kKeepFreedMemoryMs);
  mi_option_enable(mi_option_large_os_pages);
  return true;
}();
}  // namespace
#endif

namespace {

// Frame of one block: size (int32), method (uint8), header guard (uint32)
// right before the caller's bytes, then the trailer guard right after them.
// The caller's bytes start 16 bytes in, so that every block is aligned for
// any value the engine keeps in it.
constexpr int64_t kSizeOffset = 0;
constexpr int64_t kMethodOffset = 4;
constexpr int64_t kHeaderGuardOffset = 12;
constexpr int64_t kDataOffset = 16;
constexpr int64_t kFrameOverhead = kDataOffset + 4;
constexpr uint32_t kHeaderGuard = 0x4D4D5256u;
constexpr uint32_t kTrailerGuard = 0x9A3C5E71u;

// Only the process heap serves blocks here; the method byte stays in the
// frame so that the frame layout is the engine's everywhere.
enum AllocMethod : uint8_t { amHeap = 0 };

struct MethodRow {
  int64_t LargestSize;
  AllocMethod Method;
};
// Searched from the last row down; every frame currently comes from the heap.
constexpr MethodRow kMethodTable[] = {{std::numeric_limits<int32_t>::max(), amHeap}};
constexpr uint8_t kDefaultMethod = amHeap;

uint8_t MethodForFrame(int64_t FrameSize) {
  for (auto row = std::rbegin(kMethodTable); row != std::rend(kMethodTable); ++row)
    if (row->LargestSize >= FrameSize) return row->Method;
  return kDefaultMethod;
}

template <class T>
T ReadAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
void WriteAt(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

uint8_t* FrameOf(const void* Buffer) {
  return const_cast<uint8_t*>(static_cast<const uint8_t*>(Buffer)) - kDataOffset;
}

bool HasHeaderGuard(const void* Buffer) {
  return Buffer != nullptr && ReadAt<uint32_t>(FrameOf(Buffer) + kHeaderGuardOffset) == kHeaderGuard;
}

uint8_t* TakeFrame(uint8_t Method, int64_t FrameSize) {
  if (Method != amHeap) throw EVDRException(30340, "Unknown GetMem method type: %d", static_cast<int>(Method));
  void* p = std::malloc(static_cast<size_t>(FrameSize));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

void ReleaseFrame(uint8_t* Frame) { std::free(Frame); }

}  // namespace

void* TVDRMemoryManager::GetMem(int64_t BufferSize) {
  if (BufferSize == 0) throw EVDRException(30286, "Cannot allocate 0 bytes");
  const int64_t limit = FMaxMemorySize.load();
  if (limit > 0 && FTotalMemAllocated.load() + BufferSize > limit)
    throw EVDRException(30004, "Memory limit exceeded (Limit = %d bytes)", limit);
  try {
    // The frame stores the size in 32 bits.
    if (BufferSize < 0 || BufferSize > std::numeric_limits<int32_t>::max() - kFrameOverhead) throw std::bad_alloc();
    const int64_t frameSize = BufferSize + kFrameOverhead;
    const uint8_t method = MethodForFrame(frameSize);
    uint8_t* frame = TakeFrame(method, frameSize);
    WriteAt<int32_t>(frame + kSizeOffset, static_cast<int32_t>(BufferSize));
    WriteAt<uint8_t>(frame + kMethodOffset, method);
    WriteAt<uint32_t>(frame + kHeaderGuardOffset, kHeaderGuard);
    WriteAt<uint32_t>(frame + kDataOffset + BufferSize, kTrailerGuard);
    FTotalMemAllocated.fetch_add(BufferSize);
    return frame + kDataOffset;
  } catch (const std::exception& e) {
    throw EVDRException(30015, "GetMem error: %s", std::string(e.what()));
  }
}

void* TVDRMemoryManager::AllocMem(int64_t BufferSize) {
  void* p = GetMem(BufferSize);
  std::memset(p, 0, static_cast<size_t>(BufferSize));
  return p;
}

void TVDRMemoryManager::FreeAndNillMem(void*& Buffer) {
  try {
    if (!HasHeaderGuard(Buffer)) throw EVDRException(30001, "Invalid pointer");
    uint8_t* frame = FrameOf(Buffer);
    const int64_t size = ReadAt<int32_t>(frame + kSizeOffset);
    const bool overrun = ReadAt<uint32_t>(frame + kDataOffset + size) != kTrailerGuard;
    FTotalMemAllocated.fetch_sub(size);
    // Spoil the guard so that a second free of the same pointer is caught
    // while the heap has not reused the frame.
    WriteAt<uint32_t>(frame + kHeaderGuardOffset, 0);
    ReleaseFrame(frame);
    Buffer = nullptr;
    if (overrun) throw EVDRException(30137, "Memory overrun detected");
  } catch (const EVDRException&) {
    throw;
  } catch (const std::exception& e) {
    throw EVDRException(30138, "FreeAndNillMem error: %s", std::string(e.what()));
  }
}

void TVDRMemoryManager::ReallocMem(void*& Buffer, int64_t BufferSize, bool ClearTail) {
  try {
    if (!HasHeaderGuard(Buffer)) throw EVDRException(30002, "Invalid pointer");
    const int64_t oldSize = ReadAt<int32_t>(FrameOf(Buffer) + kSizeOffset);
    void* fresh = GetMem(BufferSize);
    std::memcpy(fresh, Buffer, static_cast<size_t>(std::min(oldSize, BufferSize)));
    if (ClearTail && BufferSize > oldSize)
      std::memset(static_cast<uint8_t*>(fresh) + oldSize, 0, static_cast<size_t>(BufferSize - oldSize));
    void* old = Buffer;
    Buffer = fresh;
    FreeAndNillMem(old);
  } catch (const std::exception& e) {
    throw EVDRException(30014, "ReallocMem error: %s", std::string(e.what()));
  }
}

int64_t TVDRMemoryManager::GetMemoryBufferSize(const void* Buffer) const {
  if (Buffer == nullptr) return 0;
  if (!HasHeaderGuard(Buffer)) throw EVDRException(30005, "Invalid pointer");
  return ReadAt<int32_t>(FrameOf(Buffer) + kSizeOffset);
}

// Every temporary table sizes its memory share by this figure; asking the
// system for it is a system call that walks its memory counters, too dear
// for each of many short statements, and the figure is a rough one anyway.
constexpr int64_t kFreeMemoryRefreshNs = 50'000'000;

// The coarse clock answers from the kernel's last tick (4 ns a read on our
// virtual machines against 70 ns for the precise one, which each statement
// paid several times over); a few milliseconds of resolution are nothing
// against the refresh period.
static int64_t coarse_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t TVDRMemoryManager::GetFreeMemorySize() {
  const int64_t now = coarse_now_ns();
  int64_t free = FFreeSystemMemorySize.load();
  if (free <= 0 || now - FFreeSystemMemoryReadAt.load() >= kFreeMemoryRefreshNs) {
    free = static_cast<int64_t>(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    FFreeSystemMemorySize.store(free);
    FFreeSystemMemoryReadAt.store(now);
  }
  const int64_t limit = FMaxMemorySize.load();
  return limit > 0 ? std::min(free, limit) : free;
}

void VDRMove(const void* Source, void* Dest, int64_t Count) {
  if (Count <= 0) return;
  const auto* src = static_cast<const uint8_t*>(Source);
  auto* dst = static_cast<uint8_t*>(Dest);
  const auto distance = dst - src;
  if (distance >= 1 && distance <= 3) {
    for (int64_t i = Count - 1; i >= 0; --i) dst[i] = src[i];
  } else if (distance >= -3 && distance <= -1) {
    for (int64_t i = 0; i < Count; ++i) dst[i] = src[i];
  } else {
    std::memmove(dst, src, static_cast<size_t>(Count));
  }
}
