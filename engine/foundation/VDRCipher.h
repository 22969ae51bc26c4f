#pragma once
// Block-cipher framework of encrypted databases: key derivation from a
// password through a hash, the feedback register and the cmCTS chaining.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/VDRHash.h"
#include "platform/rtl/Exceptions.h"

enum TPAction : uint8_t { paEncode = 0, paDecode = 1, paScramble = 2, paCalc = 3, paWipe = 4 };
enum TCipherMode : uint8_t {
  cmCTS = 0,
  cmCBC = 1,
  cmCFB = 2,
  cmOFB = 3,
  cmECB = 4,
  cmCTSMAC = 5,
  cmCBCMAC = 6,
  cmCFBMAC = 7
};

// Something that codes buffers in place.
class TProtection {
 public:
  virtual ~TProtection() = default;
  virtual void CodeInit(TPAction) {}
  virtual void CodeDone(TPAction) {}
  virtual void CodeBuf(void*, int64_t, TPAction) {}
  // CodeInit, CodeBuf, CodeDone; returns size.
  int64_t CodeBuffer(void* buffer, int64_t size, TPAction action);
};

class ECipherException : public Exception {
 public:
  ECipherException(int32_t error_code, std::string message);
  int32_t ErrorCode() const noexcept { return FErrorCode; }

 private:
  int32_t FErrorCode;
};

// Block size, largest key and key-schedule size of a cipher class.
struct TCipherContext {
  int32_t BufSize;
  int32_t KeySize;
  int32_t UserSize;
};

class TCipher : public TProtection {
 public:
  static constexpr uint32_t kKeyDerived = 1u << 0;
  static constexpr uint32_t kInitialized = 1u << 1;

  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;
  ~TCipher() override;

  // A cipher of class C; with a password its key is derived at once.
  template <class C>
  static std::unique_ptr<C> Create(std::string_view password) {
    auto cipher = std::make_unique<C>();
    if (!password.empty()) cipher->InitKey(password, nullptr);
    return cipher;
  }

  // Key = the first min(digest size, key size) bytes of the hash of key;
  // see Init for ivector. The digest is enciphered before it is dropped.
  void InitKey(std::string_view key, const void* ivector);
  // Wipes the cipher, builds the key schedule from `size` bytes of key (cut
  // to the key size), then takes BufSize bytes of ivector as the vector, or
  // without one enciphers the (wiped, all 0xFF) vector with the new key.
  void Init(const void* key, int32_t size, const void* ivector);
  // nullptr selects the default, THash_RipeMD256.
  void SetHashClass(THashClass hash_class);
  THashClass HashClass() const { return FHashClass; }

  // Code any number of bytes (source and dest may be the same buffer),
  // continuing from the feedback register. ECipherException code 3 when the
  // cipher has no key.
  void EncodeBuffer(const void* source, void* dest, int64_t data_size);
  void DecodeBuffer(const void* source, void* dest, int64_t data_size);
  // The next buffer is coded from the vector again.
  void Done();
  // Clears the flags and overwrites vector, feedback, scratch block and key.
  void Protect();

  void CodeInit(TPAction action) override;
  void CodeDone(TPAction action) override;
  void CodeBuf(void* buffer, int64_t size, TPAction action) override;

  TCipherMode Mode() const { return FMode; }
  uint32_t Flags() const { return FFlags; }
  const TCipherContext& Context() const { return FContext; }
  // The vector area; the engine passes it to InitKey as the ivector.
  uint8_t* Vector() { return FVector.data(); }
  const uint8_t* Feedback() const { return FFeedback.data(); }
  virtual std::string_view ClassName() const = 0;

 protected:
  explicit TCipher(const TCipherContext& context);
  // Key schedule from size bytes, size <= KeySize.
  virtual void SetKey(const uint8_t* key, int32_t size) = 0;
  virtual void WipeKey() = 0;
  // One block in place.
  virtual void Encode(uint8_t* block) = 0;
  virtual void Decode(uint8_t* block) = 0;

 private:
  void InitEnd(const void* ivector);
  void WipeBuffers();
  void CheckInitialized() const;
  THash& HashObject();

  TCipherContext FContext;
  TCipherMode FMode = cmCTS;
  THashClass FHashClass;
  std::unique_ptr<THash> FHash;
  std::vector<uint8_t> FBuffer, FVector, FFeedback;
  uint32_t FFlags = 0;
};

// Dest[i] = A[i] xor B[i]; dest may be a or b.
void XORBuffers(const void* a, const void* b, int64_t size, void* dest);
