#pragma once
// The block ciphers of encrypted databases. The block functions are the
// library's; key preparation and the triple-DES compositions are ours.

#include <memory>
#include <string_view>

#include "engine/foundation/VDRCipher.h"

namespace vdr {

// A keyed block function in both directions.
class block_engine {
 public:
  virtual ~block_engine() = default;
  virtual void encrypt(uint8_t* block) = 0;
  virtual void decrypt(uint8_t* block) = 0;
};

// A cipher whose key schedule lives in a block_engine.
class engine_cipher : public TCipher {
 protected:
  using TCipher::TCipher;
  // The engine for `size` key bytes (at most the key size).
  virtual std::unique_ptr<block_engine> MakeEngine(const uint8_t* key, int32_t size) const = 0;

 private:
  void SetKey(const uint8_t* key, int32_t size) final;
  void WipeKey() final;
  void Encode(uint8_t* block) final;
  void Decode(uint8_t* block) final;

  std::unique_ptr<block_engine> FEngine;
};

}  // namespace vdr

// AES: keys up to 16 bytes give AES-128, up to 24 AES-192, else AES-256;
// shorter keys are zero-padded.
class TCipher_Rijndael : public vdr::engine_cipher {
 public:
  static constexpr TCipherContext kContext{16, 32, 480};
  TCipher_Rijndael() : engine_cipher(kContext) {}
  std::string_view ClassName() const override { return "TCipher_Rijndael"; }

 protected:
  std::unique_ptr<vdr::block_engine> MakeEngine(const uint8_t* key, int32_t size) const override;
};

// Blowfish; the key bytes are used cyclically.
class TCipher_Blowfish : public vdr::engine_cipher {
 public:
  static constexpr TCipherContext kContext{8, 56, 4168};
  TCipher_Blowfish() : engine_cipher(kContext) {}
  std::string_view ClassName() const override { return "TCipher_Blowfish"; }

 protected:
  std::unique_ptr<vdr::block_engine> MakeEngine(const uint8_t* key, int32_t size) const override;
};

// DES with a zero-padded 8-byte key (parity bits ignored).
class TCipher_1DES : public vdr::engine_cipher {
 public:
  static constexpr TCipherContext kContext{8, 8, 256};
  TCipher_1DES() : engine_cipher(kContext) {}
  std::string_view ClassName() const override { return "TCipher_1DES"; }

 protected:
  using engine_cipher::engine_cipher;
  std::unique_ptr<vdr::block_engine> MakeEngine(const uint8_t* key, int32_t size) const override;
};

// Triple DES encrypt-decrypt-encrypt over 8-byte blocks; the key is
// zero-padded to 24 bytes and split into K1, K2, K3.
class TCipher_3DES : public TCipher_1DES {
 public:
  static constexpr TCipherContext kContext{8, 24, 768};
  TCipher_3DES() : TCipher_1DES(kContext) {}
  std::string_view ClassName() const override { return "TCipher_3DES"; }

 protected:
  using TCipher_1DES::TCipher_1DES;
  std::unique_ptr<vdr::block_engine> MakeEngine(const uint8_t* key, int32_t size) const override;
};

// Triple DES over 24-byte blocks: three DES blocks per stage, with bytes
// 4-7 and 8-11 exchanged between the stages.
class TCipher_3TDES : public TCipher_3DES {
 public:
  static constexpr TCipherContext kContext{24, 24, 768};
  TCipher_3TDES() : TCipher_3DES(kContext) {}
  std::string_view ClassName() const override { return "TCipher_3TDES"; }

 protected:
  std::unique_ptr<vdr::block_engine> MakeEngine(const uint8_t* key, int32_t size) const override;
};

// Twofish; the key is zero-padded to 16, 24 or 32 bytes.
class TCipher_Twofish : public vdr::engine_cipher {
 public:
  static constexpr TCipherContext kContext{16, 32, 4256};
  TCipher_Twofish() : engine_cipher(kContext) {}
  std::string_view ClassName() const override { return "TCipher_Twofish"; }

 protected:
  std::unique_ptr<vdr::block_engine> MakeEngine(const uint8_t* key, int32_t size) const override;
};

// Square, 8 rounds, 16-byte key.
class TCipher_Square : public vdr::engine_cipher {
 public:
  static constexpr TCipherContext kContext{16, 16, 288};
  TCipher_Square() : engine_cipher(kContext) {}
  std::string_view ClassName() const override { return "TCipher_Square"; }

 protected:
  std::unique_ptr<vdr::block_engine> MakeEngine(const uint8_t* key, int32_t size) const override;
};
