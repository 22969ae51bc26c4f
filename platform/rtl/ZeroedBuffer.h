#pragma once
// Room for a value of a given number of elements, zero-filled, for the
// length of one read: on the stack for the usual short value, on the heap
// only past kOnStack elements. Field reads stage every value this way, and a
// block of its own for each was most of reading a short text.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace rtl {

template <class T, size_t kOnStack = 256>
class zeroed_buffer {
 public:
  explicit zeroed_buffer(size_t Size) {
    if (Size > kOnStack) FLarge.resize(Size);
    else std::fill_n(FSmall, Size, T{});
  }
  zeroed_buffer(const zeroed_buffer&) = delete;
  zeroed_buffer& operator=(const zeroed_buffer&) = delete;

  T* data() { return FLarge.empty() ? FSmall : FLarge.data(); }

 private:
  T FSmall[kOnStack];
  std::vector<T> FLarge;
};

}  // namespace rtl
