#pragma once
// Hashes that turn a database password into cipher key bytes: MD4 and the
// RIPEMD-128/256 of its family, on the library's primitives.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace CryptoPP {
class HashTransformation;
}

class THash;

// What a cipher is told to derive its key with.
struct THashClassInfo {
  std::string_view ClassName;
  int32_t DigestKeySize;
  std::unique_ptr<THash> (*Create)();
};
using THashClass = const THashClassInfo*;

class THash {
 public:
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;
  // Overwrites the digest with zero bytes.
  virtual ~THash();

  void Init();
  void Calc(const void* data, int64_t data_size);
  void Done();
  // The digest after Done, DigestKeySize bytes.
  uint8_t* DigestKey() { return FDigest.data(); }
  int32_t DigestKeySize() const { return FClass->DigestKeySize; }
  THashClass Class() const { return FClass; }

 protected:
  explicit THash(THashClass hash_class);

 private:
  // A fresh library object; dropping the old one wipes its buffered input.
  void Restart();

  THashClass FClass;
  std::unique_ptr<CryptoPP::HashTransformation> FImpl;
  std::vector<uint8_t> FDigest;
};

class THash_MD4 final : public THash {
 public:
  THash_MD4();
  static THashClass Class();
};

class THash_RipeMD128 final : public THash {
 public:
  THash_RipeMD128();
  static THashClass Class();
};

class THash_RipeMD256 final : public THash {
 public:
  THash_RipeMD256();
  static THashClass Class();
};
