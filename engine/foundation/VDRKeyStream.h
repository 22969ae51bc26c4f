#pragma once
// A key stream to seal bytes at any offset on their own: AES in counter
// mode under a key made at random for one stream and never stored.

#include <cstdint>
#include <memory>

namespace vdr {

class key_stream {
 public:
  key_stream();
  ~key_stream();
  key_stream(const key_stream&) = delete;
  key_stream& operator=(const key_stream&) = delete;

  // XORs the stream for the offsets Position.. into the Count bytes of
  // Data: applied twice at the same offset, it gives the bytes back.
  void Apply(uint8_t* Data, int64_t Position, int64_t Count);

 private:
  struct state;
  std::unique_ptr<state> FState;
};

}  // namespace vdr
