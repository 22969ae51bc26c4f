// Published block-cipher test vectors through the framework: with a zero
// vector the first block coded in cmCTS is the bare block function.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRCipherAlgorithms.h"
#include "engine/foundation/tests/cipher_test_support.h"

namespace {

using cipher_test::from_hex;
using cipher_test::to_hex;

// The key's length in hex digits also sets the key size handed to the cipher. The source text only
// labels a failure.
struct block_vector {
  std::function<std::unique_ptr<TCipher>()> create;
  const char* key;
  const char* plain;
  const char* cipher;
  const char* source;
};

// Gives back a factory and not a cipher, so each call yields a new object without a key. The
// conversion to the base pointer lets ciphers of different classes share one table.
template <class C>
std::function<std::unique_ptr<TCipher>()> make() {
  return [] { return std::unique_ptr<TCipher>(std::make_unique<C>()); };
}

std::unique_ptr<TCipher> keyed(const block_vector& v) {
  std::unique_ptr<TCipher> cipher = v.create();
  const auto key = from_hex(v.key);
  // Init takes the vector as a bare pointer without a length, so its size has to follow the
  // cipher's own BufSize.
  const std::vector<uint8_t> zero(static_cast<size_t>(cipher->Context().BufSize), 0);
  cipher->Init(key.data(), static_cast<int32_t>(key.size()), zero.data());
  return cipher;
}

TEST(CipherVectors, PublishedBlocksEncodeAndDecode) {
  // One class serves several key sizes: 32, 48 and 64 hex digits become 16, 24 and 32 key bytes in
  // the three FIPS-197 rows. Plain and cipher texts are compared as strings and must be in lower
  // case.
  const block_vector vectors[] = {
      {make<TCipher_Rijndael>(), "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a", "FIPS-197 C.1"},
      {make<TCipher_Rijndael>(), "000102030405060708090a0b0c0d0e0f1011121314151617",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191", "FIPS-197 C.2"},
      {make<TCipher_Rijndael>(), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", "FIPS-197 C.3"},
      {make<TCipher_1DES>(), "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405", "DES worked example"},
      {make<TCipher_1DES>(), "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815", "DES \"Now is t\""},
      {make<TCipher_Blowfish>(), "0000000000000000", "0000000000000000", "4ef997456198dd78", "Blowfish 1"},
      {make<TCipher_Blowfish>(), "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a", "Blowfish 2"},
      {make<TCipher_Blowfish>(), "3000000000000000", "1000000000000001", "7d856f9a613063f2", "Blowfish 3"},
      {make<TCipher_Twofish>(), "00000000000000000000000000000000", "00000000000000000000000000000000",
       "9f589f5cf6122c32b6bfec2f2ae8c35a", "Twofish 128"},
      {make<TCipher_Twofish>(), "0123456789abcdeffedcba98765432100011223344556677",
       "00000000000000000000000000000000", "cfd1d2e5a9be9cdf501f13b892bd2248", "Twofish 192"},
      {make<TCipher_Twofish>(), "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
       "00000000000000000000000000000000", "37527be0052334b89f0cfccae87cfa20", "Twofish 256"},
      {make<TCipher_Square>(), "000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f",
       "7c3491d94994e70f0ec2e7a5ccb5a14f", "Square"},
      // Triple DES with three equal keys is single DES.
      {make<TCipher_3DES>(), "133457799bbcdff1133457799bbcdff1133457799bbcdff1", "0123456789abcdef",
       "85e813540f0ab405", "3DES, K1 = K2 = K3"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.source);
    const auto plain = from_hex(v.plain);
    std::vector<uint8_t> block = plain;
    keyed(v)->EncodeBuffer(block.data(), block.data(), static_cast<int64_t>(block.size()));
    EXPECT_EQ(to_hex(block), v.cipher);
    // A second cipher starts again from the zero vector, as the first one has already coded a
    // block. The input is the block just coded, so this step proves the way back, while the check
    // above pins the coded value itself.
    keyed(v)->DecodeBuffer(block.data(), block.data(), static_cast<int64_t>(block.size()));
    EXPECT_EQ(to_hex(block), v.plain);
  }
}

// The single-DES steps, each through its own framework cipher.
std::vector<uint8_t> des_step(const std::vector<uint8_t>& key, std::vector<uint8_t> block, bool encode) {
  // A new cipher with a zero vector for each call makes the calls independent of each other. The
  // block comes in by value, so calls can be nested and the caller's bytes stay as they were.
  TCipher_1DES des;
  const std::vector<uint8_t> zero(8, 0);
  des.Init(key.data(), 8, zero.data());
  if (encode)
    des.EncodeBuffer(block.data(), block.data(), 8);
  else
    des.DecodeBuffer(block.data(), block.data(), 8);
  return block;
}

TEST(CipherVectors, TripleDesIsEncryptDecryptEncryptWithThreeKeys) {
  const auto k1 = from_hex("0123456789abcdef"), k2 = from_hex("23456789abcdef01"), k3 = from_hex("456789abcdef0123");
  std::vector<uint8_t> key = k1;
  key.insert(key.end(), k2.begin(), k2.end());
  key.insert(key.end(), k3.begin(), k3.end());
  const auto plain = from_hex("5468652071756663");  // "The qufc"

  // Read from the inside out: encode with k1, decode with k2, encode with k3. The 24-byte key
  // above holds the three parts in the same order.
  const auto expected = des_step(k3, des_step(k2, des_step(k1, plain, true), false), true);
  TCipher_3DES triple;
  const std::vector<uint8_t> zero(8, 0);
  triple.Init(key.data(), 24, zero.data());
  std::vector<uint8_t> block = plain;
  triple.EncodeBuffer(block.data(), block.data(), 8);
  EXPECT_EQ(to_hex(block), to_hex(expected));
  // The comparison above would still pass if single and triple DES shared a mistake, so the result
  // is also held against a fixed value.
  EXPECT_EQ(to_hex(block), "a826fd8ce53b855f");  // SP 800-67 example, first block
}

// The 24-byte composition: three DES blocks per stage with bytes 4-7 and
// 8-11 exchanged between stages; bytes 12-19 never move.
TEST(CipherVectors, TripleDes24ByteBlockComposition) {
  const auto k1 = from_hex("0123456789abcdef"), k2 = from_hex("fedcba9876543210"), k3 = from_hex("0f1e2d3c4b5a6978");
  std::vector<uint8_t> key = k1;
  key.insert(key.end(), k2.begin(), k2.end());
  key.insert(key.end(), k3.begin(), k3.end());
  std::vector<uint8_t> plain(24);
  // The bytes all differ, which makes a wrong exchange visible. The last one wraps: 23 * 11 + 5 =
  // 258 is stored as 2.
  for (int i = 0; i < 24; ++i) plain[i] = static_cast<uint8_t>(i * 11 + 5);

  // Applies one DES key to bytes 0-7, 8-15 and 16-23 separately. Since des_step starts from a zero
  // vector each time, nothing is chained from one part to the next.
  auto stage = [](const std::vector<uint8_t>& k, std::vector<uint8_t> b, bool encode) {
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> part(b.begin() + 8 * i, b.begin() + 8 * i + 8);
      part = des_step(k, part, encode);
      std::copy(part.begin(), part.end(), b.begin() + 8 * i);
    }
    return b;
  };
  // Swaps byte 4 with 8, 5 with 9, 6 with 10 and 7 with 11. Doing it twice restores the block, so
  // the same exchange serves both directions.
  auto exchange = [](std::vector<uint8_t> b) {
    for (int i = 0; i < 4; ++i) std::swap(b[4 + i], b[8 + i]);
    return b;
  };
  // Three stages have two exchanges between them and none after the last. The middle stage
  // decodes, as in ordinary triple DES.
  const auto expected = stage(k3, exchange(stage(k2, exchange(stage(k1, plain, true)), false)), true);

  TCipher_3TDES cipher;
  const std::vector<uint8_t> zero(24, 0);
  cipher.Init(key.data(), 24, zero.data());
  std::vector<uint8_t> block = plain;
  cipher.EncodeBuffer(block.data(), block.data(), 24);
  EXPECT_EQ(to_hex(block), to_hex(expected));
  // The same object is used again here, so Init has to set the key and the zero vector anew before
  // decoding. Otherwise the state left by coding would go into the first block.
  cipher.Init(key.data(), 24, zero.data());
  cipher.DecodeBuffer(block.data(), block.data(), 24);
  EXPECT_EQ(to_hex(block), to_hex(plain));
}

}  // namespace
