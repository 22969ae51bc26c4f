// The hashes behind key derivation against their authors' test vectors.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/VDRHash.h"
#include "engine/foundation/tests/cipher_test_support.h"

namespace {

using cipher_test::to_hex;

// The order is fixed: Init, then Calc, then Done, and only then is the digest read. to_hex makes
// its own text from the bytes, so the result outlives the hash object.
std::string digest(THashClass hash_class, const std::string& message) {
  std::unique_ptr<THash> hash = hash_class->Create();
  hash->Init();
  hash->Calc(message.data(), static_cast<int64_t>(message.size()));
  hash->Done();
  return to_hex(hash->DigestKey(), static_cast<size_t>(hash->DigestKeySize()));
}

// The class is held as a function to call, so the table names it without calling it until the loop
// runs. The message ends at its first zero byte, as it is turned into a std::string from a plain
// pointer.
struct vector_case {
  THashClass (*hash_class)();
  const char* message;
  const char* digest;
};

TEST(HashVectors, PublishedDigests) {
  const vector_case cases[] = {
      {THash_MD4::Class, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {THash_MD4::Class, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {THash_MD4::Class, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {THash_MD4::Class, "message digest", "d9130a8164549fe818874806e1c7014b"},
      {THash_MD4::Class, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {THash_RipeMD128::Class, "", "cdf26213a150dc3ecb610f18f6b38b46"},
      {THash_RipeMD128::Class, "a", "86be7afa339d0fc7cfc785e72f578d33"},
      {THash_RipeMD128::Class, "abc", "c14a12199c66e4ba84636b0f69144c77"},
      {THash_RipeMD128::Class, "message digest", "9e327b3d6e523062afc1132d7df9d1b8"},
      {THash_RipeMD128::Class, "abcdefghijklmnopqrstuvwxyz", "fd2aa607f71dc8f510714922b371834e"},
      {THash_RipeMD256::Class, "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {THash_RipeMD256::Class, "a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {THash_RipeMD256::Class, "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {THash_RipeMD256::Class, "message digest",
       "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {THash_RipeMD256::Class, "abcdefghijklmnopqrstuvwxyz",
       "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
  };
  // The messages are short enough to fit with their padding into one 64-byte block. Input of
  // several blocks is left to the test with pieces.
  for (const auto& c : cases)
    EXPECT_EQ(digest(c.hash_class(), c.message), c.digest) << c.hash_class()->ClassName << " \"" << c.message << "\"";
}

TEST(HashVectors, PiecesEqualOneCallAndInitStartsAgain) {
  const std::string message(1000, 'q');
  for (THashClass hash_class : {THash_MD4::Class(), THash_RipeMD128::Class(), THash_RipeMD256::Class()}) {
    std::unique_ptr<THash> hash = hash_class->Create();
    hash->Init();
    // These eight bytes leave an unfinished block and a length count behind, with no Done. The
    // next Init must drop both, or the digest would differ.
    hash->Calc("leftover", 8);
    hash->Init();
    // Pieces of 77 bytes do not line up with 64-byte blocks, so data has to be carried over
    // between calls. The 1000 bytes make 12 full pieces and a last one of 76, which is why the
    // length is capped.
    for (size_t i = 0; i < message.size(); i += 77)
      hash->Calc(message.data() + i, static_cast<int64_t>(std::min<size_t>(77, message.size() - i)));
    hash->Done();
    EXPECT_EQ(to_hex(hash->DigestKey(), static_cast<size_t>(hash->DigestKeySize())), digest(hash_class, message))
        << hash_class->ClassName;
  }
}

TEST(HashVectors, DigestSizes) {
  // The sizes are read from the class entry without creating a hash, so they can be known before
  // any digest is made.
  EXPECT_EQ(THash_MD4::Class()->DigestKeySize, 16);
  EXPECT_EQ(THash_RipeMD128::Class()->DigestKeySize, 16);
  EXPECT_EQ(THash_RipeMD256::Class()->DigestKeySize, 32);
}

}  // namespace
