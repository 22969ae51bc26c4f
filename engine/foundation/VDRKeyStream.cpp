#include "engine/foundation/VDRKeyStream.h"

#include <crypto++/aes.h>
#include <crypto++/misc.h>
#include <crypto++/modes.h>

#include <array>
#include <random>

namespace vdr {

// The library's counter mode seeks to any byte and codes many blocks per
// call, where a block at a time through the engine's own ciphers cost a
// call and a reset for every 16 bytes.
struct key_stream::state {
  CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption Cipher;
};

key_stream::key_stream() : FState(std::make_unique<state>()) {
  std::array<uint8_t, 32> key{};
  std::random_device random;
  for (uint8_t& b : key) b = static_cast<uint8_t>(random());
  const std::array<uint8_t, CryptoPP::AES::BLOCKSIZE> counter{};
  FState->Cipher.SetKeyWithIV(key.data(), key.size(), counter.data(), counter.size());
  CryptoPP::SecureWipeBuffer(key.data(), key.size());
}

key_stream::~key_stream() = default;

void key_stream::Apply(uint8_t* Data, int64_t Position, int64_t Count) {
  if (Count <= 0) return;
  FState->Cipher.Seek(static_cast<CryptoPP::lword>(Position));
  FState->Cipher.ProcessData(Data, Data, static_cast<size_t>(Count));
}

}  // namespace vdr
