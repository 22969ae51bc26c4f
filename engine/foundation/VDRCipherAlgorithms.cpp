/*
 * Builds the block engines behind the cipher classes from Crypto++ primitives. SetKey asks the
 * concrete class for an engine through MakeEngine, which first fits the key to a length the
 * algorithm accepts; Encode and Decode then forward single blocks to it. The engine holds the key
 * schedule, so coding needs a SetKey first and again after WipeKey has dropped it.
 */
#include "engine/foundation/VDRCipherAlgorithms.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/rijndael.h>
#include <crypto++/secblock.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>

namespace {

using vdr::block_engine;

// The key in a zeroed buffer of `length` bytes, cut when longer.
CryptoPP::SecByteBlock padded(const uint8_t* key, int32_t size, size_t length) {
  // SecByteBlock wipes its memory when released, so the temporary key copies made here do not
  // linger on the heap.
  CryptoPP::SecByteBlock block(length);
  std::memset(block.data(), 0, length);
  std::memcpy(block.data(), key, std::min(static_cast<size_t>(std::max(size, 0)), length));
  return block;
}

// The smallest of the allowed lengths that holds size bytes.
size_t rounded_length(int32_t size, std::initializer_list<size_t> lengths) {
  // The lengths must be listed in ascending order. With 16, 24 and 32, a size of 17 gives 24, and
  // a size of 40 gives 32, to which padded then cuts the key.
  for (size_t length : lengths)
    if (static_cast<size_t>(size) <= length) return length;
  return *(lengths.end() - 1);
}

// Keeps one schedule per direction, because the library has separate encryption and decryption
// types; both are keyed up front, so either call can come first.
template <class Algorithm>
class library_engine final : public block_engine {
 public:
  library_engine(const uint8_t* key, size_t length) {
    FEncryption.SetKey(key, length);
    FDecryption.SetKey(key, length);
  }
  void encrypt(uint8_t* block) override { FEncryption.ProcessBlock(block); }
  void decrypt(uint8_t* block) override { FDecryption.ProcessBlock(block); }

 private:
  typename Algorithm::Encryption FEncryption;
  typename Algorithm::Decryption FDecryption;
};

using des_engine = library_engine<CryptoPP::DES>;

// FKey must stay declared before K1, K2 and K3: members are initialized in declaration order, and
// the three engines read their 8-byte slices from it. A 20-byte key fills K1 and K2, while K3 gets
// the last 4 bytes followed by 4 zeros.
struct des_keys {
  explicit des_keys(const uint8_t* key, int32_t size)
      : FKey(padded(key, size, 24)), K1(FKey.data(), 8), K2(FKey.data() + 8, 8), K3(FKey.data() + 16, 8) {}
  CryptoPP::SecByteBlock FKey;
  des_engine K1, K2, K3;
};

class triple_des_engine final : public block_engine {
 public:
  triple_des_engine(const uint8_t* key, int32_t size) : FKeys(key, size) {}
  void encrypt(uint8_t* block) override {
    FKeys.K1.encrypt(block);
    FKeys.K2.decrypt(block);
    FKeys.K3.encrypt(block);
  }
  // Undoes encrypt by running the inverse stages in reverse key order.
  void decrypt(uint8_t* block) override {
    FKeys.K3.decrypt(block);
    FKeys.K2.encrypt(block);
    FKeys.K1.decrypt(block);
  }

 private:
  des_keys FKeys;
};

// Three DES blocks side by side; between stages the second half of the
// first block trades places with the first half of the second.
class triple_des_24_engine final : public block_engine {
 public:
  triple_des_24_engine(const uint8_t* key, int32_t size) : FKeys(key, size) {}
  void encrypt(uint8_t* block) override {
    stage(block, FKeys.K1, &des_engine::encrypt);
    exchange(block);
    stage(block, FKeys.K2, &des_engine::decrypt);
    exchange(block);
    stage(block, FKeys.K3, &des_engine::encrypt);
  }
  // The exchange is its own inverse, so the same swaps between reversed stages undo encrypt.
  void decrypt(uint8_t* block) override {
    stage(block, FKeys.K3, &des_engine::decrypt);
    exchange(block);
    stage(block, FKeys.K2, &des_engine::encrypt);
    exchange(block);
    stage(block, FKeys.K1, &des_engine::decrypt);
  }

 private:
  // Covers bytes 0 to 23, so the cipher's block must be 24 bytes long.
  static void stage(uint8_t* block, des_engine& des, void (des_engine::*step)(uint8_t*)) {
    for (int i = 0; i < 3; ++i) (des.*step)(block + 8 * i);
  }
  // Swaps bytes 4..7 with 8..11, which carries data across DES blocks; the third block takes no
  // part.
  static void exchange(uint8_t* block) { std::swap_ranges(block + 4, block + 8, block + 8); }

  des_keys FKeys;
};

}  // namespace

namespace vdr {

void engine_cipher::SetKey(const uint8_t* key, int32_t size) { FEngine = MakeEngine(key, size); }

void engine_cipher::WipeKey() { FEngine.reset(); }

void engine_cipher::Encode(uint8_t* block) { FEngine->encrypt(block); }

void engine_cipher::Decode(uint8_t* block) { FEngine->decrypt(block); }

}  // namespace vdr

std::unique_ptr<block_engine> TCipher_Rijndael::MakeEngine(const uint8_t* key, int32_t size) const {
  // The rounded length also selects the number of rounds, so a 17-byte key is expanded as a
  // 24-byte one, not cut to 16.
  const size_t length = rounded_length(size, {16, 24, 32});
  const CryptoPP::SecByteBlock k = padded(key, size, length);
  return std::make_unique<library_engine<CryptoPP::Rijndael>>(k.data(), length);
}

std::unique_ptr<block_engine> TCipher_Blowfish::MakeEngine(const uint8_t* key, int32_t size) const {
  // The key schedule cycles through the key bytes over 72 bytes; keys the
  // library finds too short are repeated to a length that divides 72, which
  // gives the same cycle.
  if (size <= 0) {
    // An empty key is handled apart because the repeat loop below takes an index modulo size.
    const CryptoPP::SecByteBlock zero = padded(key, 0, 4);
    return std::make_unique<library_engine<CryptoPP::Blowfish>>(zero.data(), 4);
  }
  // Sizes 1 and 2 repeat evenly into 4 bytes. Three bytes a b c would become a b c a there and
  // break the cycle, so they are repeated to 12. From 4 bytes up the key is copied unchanged.
  const size_t length = size == 3 ? 12 : std::max<size_t>(static_cast<size_t>(size), 4);
  CryptoPP::SecByteBlock k(length);
  for (size_t i = 0; i < length; ++i) k[i] = key[i % static_cast<size_t>(size)];
  return std::make_unique<library_engine<CryptoPP::Blowfish>>(k.data(), length);
}

std::unique_ptr<block_engine> TCipher_1DES::MakeEngine(const uint8_t* key, int32_t size) const {
  const CryptoPP::SecByteBlock k = padded(key, size, 8);
  return std::make_unique<des_engine>(k.data(), 8);
}

std::unique_ptr<block_engine> TCipher_3DES::MakeEngine(const uint8_t* key, int32_t size) const {
  // The key goes in as it is, since des_keys pads or cuts it to 24 bytes.
  return std::make_unique<triple_des_engine>(key, size);
}

std::unique_ptr<block_engine> TCipher_3TDES::MakeEngine(const uint8_t* key, int32_t size) const {
  return std::make_unique<triple_des_24_engine>(key, size);
}

std::unique_ptr<block_engine> TCipher_Twofish::MakeEngine(const uint8_t* key, int32_t size) const {
  const size_t length = rounded_length(size, {16, 24, 32});
  const CryptoPP::SecByteBlock k = padded(key, size, length);
  return std::make_unique<library_engine<CryptoPP::Twofish>>(k.data(), length);
}

std::unique_ptr<block_engine> TCipher_Square::MakeEngine(const uint8_t* key, int32_t size) const {
  // Square takes 16-byte keys only, so there is no length to choose.
  const CryptoPP::SecByteBlock k = padded(key, size, 16);
  return std::make_unique<library_engine<CryptoPP::Square>>(k.data(), 16);
}
