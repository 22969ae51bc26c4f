#pragma once
// The engine's process-wide allocator: guarded blocks, a byte count and an
// optional memory limit.

#include <atomic>
#include <cstdint>
#include <utility>

class TVDRMemoryManager {
 public:
  constexpr TVDRMemoryManager() = default;
  TVDRMemoryManager(const TVDRMemoryManager&) = delete;
  TVDRMemoryManager& operator=(const TVDRMemoryManager&) = delete;

  void* GetMem(int64_t BufferSize);
  void* AllocMem(int64_t BufferSize);
  void ReallocMem(void*& Buffer, int64_t BufferSize, bool ClearTail = false);
  void FreeAndNillMem(void*& Buffer);
  void FreeMem(void* Buffer) { FreeAndNillMem(Buffer); }
  int64_t GetMemoryBufferSize(const void* Buffer) const;
  int64_t GetFreeMemorySize();

  // Typed forms so that callers keep their own pointer types.
  template <class T>
  void ReallocMem(T*& Buffer, int64_t BufferSize, bool ClearTail = false) {
    void* p = Buffer;
    try {
      ReallocMem(p, BufferSize, ClearTail);
    } catch (...) {
      Buffer = static_cast<T*>(p);
      throw;
    }
    Buffer = static_cast<T*>(p);
  }
  template <class T>
  void ReallocMemAndClearTail(T*& Buffer, int64_t BufferSize) {
    ReallocMem(Buffer, BufferSize, true);
  }
  template <class T>
  void FreeAndNillMem(T*& Buffer) {
    void* p = const_cast<void*>(static_cast<const void*>(Buffer));
    try {
      FreeAndNillMem(p);
    } catch (...) {
      Buffer = static_cast<T*>(p);
      throw;
    }
    Buffer = nullptr;
  }

  int64_t MaxMemorySize() const { return FMaxMemorySize.load(); }
  void SetMaxMemorySize(int64_t Value) { FMaxMemorySize.store(Value); }
  int64_t TotalMemAllocated() const { return FTotalMemAllocated.load(); }
  int64_t FreeSystemMemorySize() const { return FFreeSystemMemorySize.load(); }

 private:
  std::atomic<int64_t> FMaxMemorySize{0};
  std::atomic<int64_t> FTotalMemAllocated{0};
  std::atomic<int64_t> FFreeSystemMemorySize{0};
  // Steady-clock nanoseconds of the last reading of the system's figure.
  std::atomic<int64_t> FFreeSystemMemoryReadAt{0};
};

// The one instance every engine module allocates through.
extern TVDRMemoryManager MemoryManager;

// Byte copy that is safe for overlapping areas.
void VDRMove(const void* Source, void* Dest, int64_t Count);

namespace vdr {

// A block of the engine memory manager that is freed with its owner.
class engine_block {
 public:
  struct adopt_t {};
  static constexpr adopt_t adopt{};

  explicit engine_block(int64_t size, bool zeroed = false)
      : p_(zeroed ? MemoryManager.AllocMem(size) : MemoryManager.GetMem(size)) {}
  // Takes over a block the caller got from the memory manager (or nothing).
  engine_block(adopt_t, void* block) noexcept : p_(block) {}
  ~engine_block() {
    if (p_ == nullptr) return;
    try {
      MemoryManager.FreeMem(p_);
    } catch (...) {
      // Freed already; a destructor has nowhere to report an overrun.
    }
  }
  engine_block(const engine_block&) = delete;
  engine_block& operator=(const engine_block&) = delete;

  uint8_t* data() const { return static_cast<uint8_t*>(p_); }
  // Gives up ownership.
  void* release() noexcept { return std::exchange(p_, nullptr); }

 private:
  void* p_;
};

}  // namespace vdr
