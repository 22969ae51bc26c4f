// Key derivation, the feedback register and cmCTS chaining of the cipher
// framework, over every database algorithm.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRCipherAlgorithms.h"
#include "engine/foundation/VDRCrypto.h"
#include "engine/foundation/VDRStringFormat.h"
#include "engine/foundation/tests/cipher_test_support.h"

namespace {

using cipher_test::to_hex;

// The state the page encryption sets up: hash class of the algorithm, key
// from the password, the cipher's own (wiped) vector as initial vector.
std::unique_ptr<TCipher> database_cipher(TVDRCryptoAlgorithm algorithm, const std::string& password) {
  const TVDRCryptoAlgorithmInfo& info = VDRCryptoAlgorithmInfo(algorithm);
  std::unique_ptr<TCipher> cipher = info.CreateCipher();
  // The hash class must be in place before InitKey, which hashes the password with it; otherwise
  // the key would come from the default hash.
  cipher->SetHashClass(info.HashClass());
  // Handing in the cipher's own vector keeps it at all 0xFF. With a null vector, Init would
  // encipher it first and every result would change.
  cipher->InitKey(password, cipher->Vector());
  return cipher;
}

// Steps of 7 modulo 256 repeat only after 256 bytes, so neighbouring blocks differ and a swapped
// or repeated block shows. pattern(3) is 3, 10, 17.
std::vector<uint8_t> pattern(size_t n, int seed = 3) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
  return v;
}

const TVDRCryptoAlgorithm kAll[] = {craRijndael_128, craRijndael_256, craDES_Single, craDES_Triple,
                                    craBlowfish,     craTwofish_128,  craTwofish_256, craSquare};

class CipherChaining : public testing::TestWithParam<TVDRCryptoAlgorithm> {};

TEST_P(CipherChaining, EveryLengthFromZeroToHundredRoundTrips) {
  // The range covers the empty buffer, tails shorter than a block, exact multiples of the block
  // size and blocks followed by a tail.
  for (size_t n = 0; n <= 100; ++n) {
    const auto plain = pattern(n);
    auto coded = plain;
    // Each direction gets a fresh cipher, so encoding and decoding both start from the vector.
    // Source and target are the same memory, which tests coding in place.
    database_cipher(GetParam(), "Kennwort")->EncodeBuffer(coded.data(), coded.data(), static_cast<int64_t>(n));
    // Shorter buffers are left out because a few coded bytes may match the plain ones by chance,
    // one time in 256 for a single byte, and an empty buffer is always unchanged.
    if (n >= 8) {
      EXPECT_NE(coded, plain) << n;
    }
    database_cipher(GetParam(), "Kennwort")->DecodeBuffer(coded.data(), coded.data(), static_cast<int64_t>(n));
    ASSERT_EQ(coded, plain) << "length " << n;
  }
}

TEST_P(CipherChaining, SplitCallsEqualOneCallAndDoneRestartsFromTheVector) {
  auto cipher = database_cipher(GetParam(), "Kennwort");
  const int64_t block = cipher->Context().BufSize;
  // Three whole blocks and five bytes, so both the block rule and the tail rule take part.
  const auto plain = pattern(static_cast<size_t>(3 * block + 5));
  std::vector<uint8_t> whole(plain.size()), split(plain.size());

  cipher->EncodeBuffer(plain.data(), whole.data(), static_cast<int64_t>(plain.size()));
  // Puts the feedback register back to the vector; without it the split run would start where the
  // first run ended.
  cipher->Done();
  // The cut must fall on a block boundary. A first piece with a part block would be coded by the
  // tail rule and no longer match the single call.
  cipher->EncodeBuffer(plain.data(), split.data(), 2 * block);
  cipher->EncodeBuffer(plain.data() + 2 * block, split.data() + 2 * block,
                       static_cast<int64_t>(plain.size()) - 2 * block);
  EXPECT_EQ(split, whole);

  // Without Done the next buffer continues from the feedback register.
  std::vector<uint8_t> continued(plain.size());
  cipher->EncodeBuffer(plain.data(), continued.data(), static_cast<int64_t>(plain.size()));
  EXPECT_NE(continued, whole);
  cipher->Done();
  std::vector<uint8_t> again(plain.size());
  cipher->EncodeBuffer(plain.data(), again.data(), static_cast<int64_t>(plain.size()));
  EXPECT_EQ(again, whole);

  // Decoding in pieces as well.
  cipher->Done();
  // Decoding overwrites whole, which is why this comes after the last comparison that needs the
  // coded bytes.
  cipher->DecodeBuffer(whole.data(), whole.data(), block);
  cipher->DecodeBuffer(whole.data() + block, whole.data() + block, static_cast<int64_t>(plain.size()) - block);
  EXPECT_EQ(whole, plain);
}

// The page encryption's state: feedback = vector = all 0xFF, key = the first
// min(digest, key size) bytes of the password's hash.
TEST_P(CipherChaining, DatabaseSetupIsHashedKeyAndAllFFVector) {
  const TVDRCryptoAlgorithmInfo& info = VDRCryptoAlgorithmInfo(GetParam());
  auto engine = database_cipher(GetParam(), "Kennwort");
  const int32_t b = engine->Context().BufSize;
  EXPECT_EQ(to_hex(engine->Vector(), b), std::string(2 * b, 'f'));
  EXPECT_EQ(to_hex(engine->Feedback(), b), std::string(2 * b, 'f'));
  EXPECT_EQ(engine->Flags(), TCipher::kKeyDerived | TCipher::kInitialized);

  // Derives the key by hand to check InitKey from outside. Done has to close the hash before the
  // digest is read.
  std::unique_ptr<THash> hash = info.HashClass()->Create();
  hash->Init();
  hash->Calc("Kennwort", 8);
  hash->Done();
  auto manual = info.CreateCipher();
  const std::vector<uint8_t> ff(static_cast<size_t>(b), 0xFF);
  // The shorter of digest and key size is used, so no bytes are read past the digest. Passing ff
  // gives the same starting register as the database setup.
  manual->Init(hash->DigestKey(), std::min(hash->DigestKeySize(), manual->Context().KeySize), ff.data());

  const auto plain = pattern(77);
  std::vector<uint8_t> a(plain.size()), c(plain.size());
  // 77 bytes leave a tail: with 16-byte blocks they make four blocks and 13 bytes.
  engine->EncodeBuffer(plain.data(), a.data(), 77);
  manual->EncodeBuffer(plain.data(), c.data(), 77);
  EXPECT_EQ(a, c);
}

TEST_P(CipherChaining, UninitialisedCipherRaisesCodeThree) {
  auto cipher = VDRCryptoAlgorithmInfo(GetParam()).CreateCipher();
  uint8_t byte = 0;
  try {
    // One byte is enough, because the check for a key comes before any coding and also applies to
    // a mere tail.
    cipher->EncodeBuffer(&byte, &byte, 1);
    FAIL() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode(), 3);
    EXPECT_EQ(e.Message(), std::string(cipher->ClassName()) + " is not initialized call Init() or InitKey() before.");
  }
  EXPECT_THROW(cipher->DecodeBuffer(&byte, &byte, 1), ECipherException);
  // Protect returns an initialised cipher to that state.
  auto keyed = database_cipher(GetParam(), "x");
  // Protect takes away more than the key: the flags go to 0 and vector and feedback return to
  // 0xFF, so the cipher needs a new Init or InitKey.
  keyed->Protect();
  EXPECT_EQ(keyed->Flags(), 0u);
  const int32_t b = keyed->Context().BufSize;
  EXPECT_EQ(to_hex(keyed->Vector(), b), std::string(2 * b, 'f'));
  EXPECT_EQ(to_hex(keyed->Feedback(), b), std::string(2 * b, 'f'));
  EXPECT_THROW(keyed->EncodeBuffer(&byte, &byte, 1), ECipherException);
}

// Runs each CipherChaining test once for every algorithm in kAll. The enum value indexes the name
// table for the test suffix, and gtest accepts only unique names of letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(AllAlgorithms, CipherChaining, testing::ValuesIn(kAll),
                         [](const testing::TestParamInfo<TVDRCryptoAlgorithm>& info) {
                           return std::string(VDRCryptoAlgorithmNames[info.param]);
                         });

// cmCTS worked out by hand with the bare block function E (a zero-vector
// cipher's first block): C = E(P xor F), F := F xor C; a tail is P xor E(F)
// and F := F xor E(F).
TEST(CipherFramework, ChainingFollowsTheFeedbackRule) {
  const auto key = pattern(16, 5);
  // With a zero vector the first block is E(P xor 0), which is E(P) alone. A new cipher is made on
  // each call so that no feedback carries over, and the block is taken by value so the caller's
  // copy stays unchanged.
  auto E = [&](std::vector<uint8_t> block) {
    TCipher_Twofish bare;
    const std::vector<uint8_t> zero(16, 0);
    bare.Init(key.data(), 16, zero.data());
    bare.EncodeBuffer(block.data(), block.data(), 16);
    return block;
  };
  // The result has the length of a, so b must be at least as long.
  auto x = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> r(a.size());
    for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] ^ b[i];
    return r;
  };
  // 39 bytes: two full blocks and a tail of seven.
  const auto plain = pattern(16 * 2 + 7, 1);
  std::vector<uint8_t> f(16, 0xFF), expected;
  for (int i = 0; i < 2; ++i) {
    const auto c = E(x(std::vector<uint8_t>(plain.begin() + 16 * i, plain.begin() + 16 * i + 16), f));
    expected.insert(expected.end(), c.begin(), c.end());
    // The register is updated only after c has been computed from its old value; the other order
    // would feed c into its own input.
    f = x(f, c);
  }
  const auto s = E(f);
  // The tail uses just the first seven bytes of s, yet the whole of s goes into the register
  // below.
  for (int i = 0; i < 7; ++i) expected.push_back(plain[32 + i] ^ s[i]);
  f = x(f, s);

  TCipher_Twofish cipher;
  const std::vector<uint8_t> ff(16, 0xFF);
  cipher.Init(key.data(), 16, ff.data());
  auto coded = plain;
  cipher.EncodeBuffer(coded.data(), coded.data(), static_cast<int64_t>(coded.size()));
  EXPECT_EQ(to_hex(coded), to_hex(expected));
  // Equal output alone would not show how the register moves after the tail; this does.
  EXPECT_EQ(to_hex(cipher.Feedback(), 16), to_hex(f));
}

// Created with a password, a cipher derives its key with the default hash
// and enciphers its vector; without one it cannot code yet.
TEST(CipherFramework, CreateWithAndWithoutPassword) {
  auto keyed = TCipher::Create<TCipher_Rijndael>("Kennwort");
  EXPECT_EQ(keyed->Flags(), TCipher::kKeyDerived | TCipher::kInitialized);
  EXPECT_EQ(keyed->HashClass(), THash_RipeMD256::Class());

  std::unique_ptr<THash> hash = THash_RipeMD256::Class()->Create();
  hash->Init();
  hash->Calc("Kennwort", 8);
  hash->Done();
  TCipher_Rijndael manual;
  // RIPEMD-256 gives 32 key bytes, all of which are used. The null vector makes Init encipher the
  // wiped one, as Create does with a password.
  manual.Init(hash->DigestKey(), 32, nullptr);
  EXPECT_EQ(to_hex(keyed->Vector(), 16), to_hex(manual.Vector(), 16));
  // Shows that the vector really was enciphered, unlike in the database setup, where it stays at
  // 0xFF.
  EXPECT_NE(to_hex(keyed->Vector(), 16), std::string(32, 'f'));

  auto bare = TCipher::Create<TCipher_Square>("");
  EXPECT_EQ(bare->Flags(), 0u);
  uint8_t byte = 0;
  EXPECT_THROW(bare->EncodeBuffer(&byte, &byte, 1), ECipherException);
}

TEST(CipherFramework, ZeroBytesChangeNothingAndFiveBytesRoundTrip) {
  auto cipher = database_cipher(craRijndael_128, "abc");
  const std::string before = to_hex(cipher->Feedback(), 16);
  // With a length of 0 the pointers are not used, so null is allowed, and the register must not
  // move.
  cipher->EncodeBuffer(nullptr, nullptr, 0);
  EXPECT_EQ(to_hex(cipher->Feedback(), 16), before);

  std::vector<uint8_t> five = {1, 2, 3, 4, 5};
  cipher->EncodeBuffer(five.data(), five.data(), 5);
  EXPECT_NE(five, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  // Five bytes are a tail only, coded as P xor E(F). The decoder needs the same starting register,
  // hence a new cipher with the same password.
  auto decoder = database_cipher(craRijndael_128, "abc");
  decoder->DecodeBuffer(five.data(), five.data(), 5);
  EXPECT_EQ(five, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(CipherFramework, AlgorithmsOfOneCipherClassDiffer) {
  const auto plain = pattern(64);
  // Copies plain on every call, so both algorithms of a pair code the same text with the same
  // password and only the algorithm differs.
  auto code = [&](TVDRCryptoAlgorithm algorithm) {
    auto out = plain;
    database_cipher(algorithm, "Kennwort")->EncodeBuffer(out.data(), out.data(), 64);
    return out;
  };
  EXPECT_NE(code(craRijndael_128), code(craRijndael_256));
  EXPECT_NE(code(craTwofish_128), code(craTwofish_256));
}

// RIPEMD-128 gives 16 key bytes, so the third DES key is all zero bytes.
TEST(CipherFramework, TripleDesKeyFromPasswordEndsInEightZeroBytes) {
  std::unique_ptr<THash> hash = THash_RipeMD128::Class()->Create();
  hash->Init();
  hash->Calc("Kennwort", 8);
  hash->Done();
  std::vector<uint8_t> key(hash->DigestKey(), hash->DigestKey() + 16);
  // Fills the 16 digest bytes up to the 24 that Init is told to read.
  key.resize(24, 0);
  TCipher_3TDES manual;
  const std::vector<uint8_t> ff(24, 0xFF);
  // The vector is as long as the 3DES state, 24 bytes, and all 0xFF to match database_cipher.
  manual.Init(key.data(), 24, ff.data());

  const auto plain = pattern(100);
  std::vector<uint8_t> a(100), b(100);
  manual.EncodeBuffer(plain.data(), a.data(), 100);
  database_cipher(craDES_Triple, "Kennwort")->EncodeBuffer(plain.data(), b.data(), 100);
  EXPECT_EQ(a, b);
}

TEST(CipherFramework, WrongAlgorithmOrPasswordDecodesToGarbageWithoutError) {
  const auto plain = pattern(256);
  auto coded = plain;
  database_cipher(craTwofish_256, "Kennwort")->EncodeBuffer(coded.data(), coded.data(), 256);
  auto wrong_algorithm = coded, wrong_password = coded;
  database_cipher(craRijndael_256, "Kennwort")->DecodeBuffer(wrong_algorithm.data(), wrong_algorithm.data(), 256);
  // The password differs only in the case of its first letter, so this also shows that case
  // counts. Decoding raises nothing for a wrong key; a caller has to recognise the result from its
  // content.
  database_cipher(craTwofish_256, "kennwort")->DecodeBuffer(wrong_password.data(), wrong_password.data(), 256);
  EXPECT_NE(wrong_algorithm, plain);
  EXPECT_NE(wrong_password, plain);
}

TEST(CipherFramework, KeyLongerThanKeySizeIsCut) {
  std::vector<uint8_t> long_key = pattern(40, 9);
  const std::vector<uint8_t> zero(16, 0);
  TCipher_Square a, b;
  // Both keys share their first 16 bytes. Equal output means that bytes 17 to 40 were ignored
  // without an error.
  a.Init(long_key.data(), 40, zero.data());
  b.Init(long_key.data(), 16, zero.data());
  auto x = pattern(32), y = pattern(32);
  a.EncodeBuffer(x.data(), x.data(), 32);
  b.EncodeBuffer(y.data(), y.data(), 32);
  EXPECT_EQ(x, y);
}

// Without an initial vector the cipher enciphers its wiped, all-0xFF vector.
TEST(CipherFramework, InitWithoutVectorEnciphersTheWipedVector) {
  const auto key = pattern(16, 1);
  TCipher_Rijndael without, reference;
  without.Init(key.data(), 16, nullptr);
  const std::vector<uint8_t> zero(16, 0);
  // With a zero vector, coding one block of 0xFF gives its bare encryption, which is the value
  // expected in the other cipher.
  reference.Init(key.data(), 16, zero.data());
  std::vector<uint8_t> ff(16, 0xFF);
  reference.EncodeBuffer(ff.data(), ff.data(), 16);
  EXPECT_EQ(to_hex(without.Vector(), 16), to_hex(ff));
  // The register starts from the enciphered vector as well, not from the wiped one.
  EXPECT_EQ(to_hex(without.Feedback(), 16), to_hex(ff));
}

TEST(CipherFramework, CodeBufferEncodesOrDecodesInPlaceFromTheVector) {
  auto cipher = database_cipher(craBlowfish, "pw");
  auto data = pattern(50);
  auto expected = data;
  database_cipher(craBlowfish, "pw")->EncodeBuffer(expected.data(), expected.data(), 50);
  cipher->EncodeBuffer(data.data(), data.data(), 3);  // leaves the feedback register moved
  // The call above changed the first three bytes in place, so the input is built anew.
  data = pattern(50);
  // CodeBuffer returns the number of bytes and starts from the vector although the register has
  // moved. That is also why the decoding below needs no Done in between.
  EXPECT_EQ(cipher->CodeBuffer(data.data(), 50, paEncode), 50);
  EXPECT_EQ(data, expected);
  cipher->CodeBuffer(data.data(), 50, paDecode);
  EXPECT_EQ(data, pattern(50));
}

TEST(CipherFramework, PasswordCopiesKeepTheTextAndTheAlgorithm) {
  TVDRPassword original("Geheim", craSquare);
  TVDRPassword copy = original;
  TVDRPassword moved = std::move(copy);
  EXPECT_EQ(moved.Password, "Geheim");
  EXPECT_EQ(moved.CryptoAlgorithm, craSquare);
  // Reading the moved-from password is intended: moving must leave it empty. The standard does not
  // promise that for a moved std::string.
  EXPECT_EQ(copy.Password, "");
  TVDRPassword assigned;
  assigned = original;
  EXPECT_EQ(assigned.Password, "Geheim");
  EXPECT_EQ(VDRCryptoAlgorithmNames[craDES_Triple], "DES_Triple");
}

TEST(StringFormat, Base64) {
  // -1 asks for the default format, which is 4196.
  const TStringFormat* mime = StringFormat(-1);
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->FormatID(), 4196);
  struct {
    std::string binary;
    std::string text;
  } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"any carnal pleas", "YW55IGNhcm5hbCBwbGVhcw=="},
               {std::string("\x00\xff\xfe", 3), "AP/+"}};
  // Each pair is checked both ways. The last one gives its length because the text starts with a
  // zero byte; its bits 000000 001111 111111 111110 are 0, 15, 63 and 62, hence AP/+.
  for (const auto& c : cases) {
    EXPECT_EQ(mime->StrTo(c.binary.data(), static_cast<int64_t>(c.binary.size())), c.text);
    EXPECT_EQ(mime->ToStr(c.text.data(), static_cast<int64_t>(c.text.size())), c.binary);
  }
  // Line breaks and characters outside the Base64 alphabet are skipped in decoding, not refused.
  const std::string noisy = "TW\r\nFu*";
  EXPECT_EQ(FormatToStr(noisy.data(), static_cast<int64_t>(noisy.size()), 4196), "Man");
  // A length of -1 takes the whole string, and a format of -1 the default one. Format 1 below
  // returns the bytes unchanged.
  EXPECT_EQ(StrToFormat("Man", -1, -1), "TWFu");
  EXPECT_EQ(StrToFormat("Man", 3, 1), "Man");
  try {
    // An unknown format number raises an exception and does not fall back to the default.
    StrToFormat("x", 1, 16);
    FAIL() << "no exception";
  } catch (const EStringFormat& e) {
    EXPECT_EQ(e.Message(), "String Format \"16\" not exists.");
  }
}

}  // namespace
