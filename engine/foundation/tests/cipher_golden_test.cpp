// Frozen encrypted buffers: a database page coded today must decode the
// same way in every later build. A change here changes the file format.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRCrypto.h"
#include "engine/foundation/tests/cipher_test_support.h"

namespace {

using cipher_test::from_hex;
using cipher_test::to_hex;

// Both the cipher and the hash class come from the algorithm's info entry, so the frozen bytes
// depend on that pairing as well as on the block function. The hash class is set before InitKey
// gets the password, and the vector passed in is the cipher's own.
std::unique_ptr<TCipher> database_cipher(TVDRCryptoAlgorithm algorithm, const std::string& password) {
  const TVDRCryptoAlgorithmInfo& info = VDRCryptoAlgorithmInfo(algorithm);
  std::unique_ptr<TCipher> cipher = info.CreateCipher();
  cipher->SetHashClass(info.HashClass());
  cipher->InitKey(password, cipher->Vector());
  return cipher;
}

// 100 bytes: whole blocks of every block size and a tail.
std::vector<uint8_t> page() {
  std::vector<uint8_t> v(100);
  // The cast keeps the low eight bits: byte 36 is 255 and byte 37 is 262 - 256 = 6. Since 7 is
  // odd, no value comes twice within 256 bytes, so a swapped or repeated block changes the result.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

// The coded text is compared as a string with the output of to_hex, so it has to be written in
// lower case.
struct golden {
  TVDRCryptoAlgorithm algorithm;
  const char* coded;
};

const golden kGolden[] = {
    {craRijndael_128,
     "1a3a49bfee876d222e340adff17f222a9d6abafccb88635682e6e392b5a943cdb282ba714e3c1e68dc8ab49d442f7c8a7cbece83024428294518a72e8f981c93f351d9218f385a9aa4e5d5b88ec89438be39e817af4dab2f9bb3c9739314efb23cdc5b6b"},
    {craRijndael_256,
     "475f89be24416957eb5b4945cfc7d2cc02288ada7dd64e41d9a504441456eecfdf0d3a0b17f63d94e6d0a50e2b47900d0fae181afdf3e9c52fc31e84908a56b1025d444207ae87f8501a5827d4cba596995449946123749e30cd2f7d3d5fe7f4a71651f4"},
    {craDES_Single,
     "7d4953d6fb77cdd815dc4a999ce29e67ba5225e1eb14ff63c35ffe54d76dd6b813689613376023626eebb8b07e113132eb369271f57e2adb4d3cb16bd5bcabea19383e35a772bfaae6c2afcaedc7870389ee3337823fccc373ee342552584aec77ca4fc0"},
    {craDES_Triple,
     "fa574560ab6f3a4f52a1e1a0bd2571a5e4521c4ae41360090f7a23404fbce65c7204e2ca006fbe253a0eaae04a28e8a29560b0a2bee5693001ab76e9472d44c07be75ef9936db0ccf3fd805df9acb8cd8bb791a9134373ece16ec903fbbcc3d8f6678782"},
    {craBlowfish,
     "e64fca5badd379fa723393a5c0792c0555099bf56d262e05c12dbdf097f88f51611edd56dd034ff5cdcb6152f9ceeac0dea072ca24c6282e3d1878a45efd0dd9878c4318a09ca82d24d12a5104d3c3eb121345191294bc038b7575e81faad1f21be4d287"},
    {craTwofish_128,
     "e28492c6d9f38926f216b513facd50a9a819044af6829d4067e7fc30f2e9f945aa0275beb12e5159378f5357dc119a6f6f287b85fc658191bcd83a3cf3018ca959888f60c315a775f0149bb7ef51715921b284833399a1d0ac174e60d8cfc5b57cd05e01"},
    {craTwofish_256,
     "ba04bee02ae610233fa4d02f427aa6bd5e5e1d10c4738ba48e3b974d5ba1654d4245db42d1a993438a79931e2f3ed94f61b581e221dedb4bd58659ec1670072b21cacd3d178868f900542356b955ea1d2d2ad0aede67a5446994a1e0655713ef97d6bc9f"},
    {craSquare,
     "1f63fd4ff052cda264dc3e8f6ac8a7ad1208f42b99b49746645885dd6e3ae4a61802bb424780463dc818a996aaae472c176114773e8bdc35ba3f401c54b0275339ca8ca19cb80a7f2d46216cca41263290ca6def46978ad1a3bc5cfdda47c25d0741b7a4"},
};

TEST(CipherGolden, FrozenPagesPerAlgorithm) {
  for (const auto& g : kGolden) {
    SCOPED_TRACE(std::string(VDRCryptoAlgorithmNames[g.algorithm]));
    auto data = page();
    // Coding runs in place and keeps the length at 100 bytes. Each direction gets a newly keyed
    // cipher, so no state left by coding can reach the decoder.
    database_cipher(g.algorithm, "Geheim-2026")->EncodeBuffer(data.data(), data.data(), 100);
    EXPECT_EQ(to_hex(data), g.coded);
    // Decoding starts from the frozen text and not from the bytes just coded. Old pages are thus
    // checked even when the comparison above has failed.
    auto stored = from_hex(g.coded);
    database_cipher(g.algorithm, "Geheim-2026")->DecodeBuffer(stored.data(), stored.data(), 100);
    EXPECT_EQ(stored, page());
  }
}

}  // namespace
