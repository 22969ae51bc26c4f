#pragma once
// Byte and BLOB fields. TBytesField keeps Size bytes; TVarBytesField a
// 16-bit length followed by up to Size bytes. BLOB fields keep nothing in the
// record buffer of their own: their contents travel through the dataset's
// BLOB streams. TMemoField holds Windows-1252 text, TWideMemoField UTF-16
// text; both speak UTF-8.

#include <memory>
#include <string>

#include "platform/db/Field.h"

class TStream;

class TBinaryField : public TField {
 protected:
  using TField::TField;
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view v) override;
  TVariant GetValue() const override { return TVariant(GetAsBytes()); }
  void GetText(std::string& text, bool display) const override;
};

class TBytesField : public TBinaryField {
 public:
  explicit TBytesField(int size = 16) : TBinaryField(ftBytes, size) {}
  int DataSize() const override { return Size(); }

 protected:
  TVariant::Bytes GetAsBytes() const override;
  // Shorter values are padded with zero bytes; longer ones cut.
  void SetAsBytesValue(const TVariant::Bytes& v) override;
};

class TVarBytesField : public TBinaryField {
 public:
  explicit TVarBytesField(int size = 16) : TBinaryField(ftVarBytes, size) {}
  int DataSize() const override { return Size() + 2; }

 protected:
  TVariant::Bytes GetAsBytes() const override;
  // Longer values are cut to Size bytes.
  void SetAsBytesValue(const TVariant::Bytes& v) override;
};

class TBlobField : public TField {
 public:
  TBlobField() : TBlobField(ftBlob) {}

  int DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }
  int64_t BlobSize() const;
  // Whether the contents were written since the record was read.
  bool Modified() const { return modified_; }
  void SetModified(bool v) { modified_ = v; }
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void Assign(const TField& source) override;

 protected:
  explicit TBlobField(TFieldType type) : TField(type, 0) {}

  // Raw bytes <-> UTF-8 text for the text forms of the field. A binary
  // BLOB passes its bytes through without a copy; EncodeText may return
  // text itself or the encoding it put into buffer.
  virtual std::string DecodeText(std::string bytes) const { return bytes; }
  virtual std::string_view EncodeText(std::string_view text, std::string& /*buffer*/) const { return text; }
  virtual const char* TypeWord() const { return "blob"; }

  // The contents in one piece, read straight into the container.
  template <class Bytes>
  Bytes ReadAll() const;
  void WriteAll(std::string_view bytes);
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view v) override;
  TVariant::Bytes GetAsBytes() const override;
  void SetAsBytesValue(const TVariant::Bytes& v) override;
  TVariant GetValue() const override { return TVariant(GetAsBytes()); }
  // "(blob)" when empty, "(BLOB)" otherwise.
  void GetText(std::string& text, bool display) const override;
  bool AsMade() const override { return TField::AsMade() && !modified_; }

 private:
  bool modified_ = false;
};

class TGraphicField : public TBlobField {
 public:
  TGraphicField() : TBlobField(ftGraphic) {}

 protected:
  const char* TypeWord() const override { return "graphic"; }
};

class TMemoField : public TBlobField {
 public:
  // ftMemo or ftFmtMemo.
  explicit TMemoField(TFieldType type = ftMemo) : TBlobField(type) {}

 protected:
  std::string DecodeText(std::string bytes) const override;
  std::string_view EncodeText(std::string_view text, std::string& buffer) const override;
  const char* TypeWord() const override { return "memo"; }
  TVariant GetValue() const override { return TVariant(GetAsString()); }
};

class TWideMemoField : public TBlobField {
 public:
  TWideMemoField() : TBlobField(ftWideMemo) {}

 protected:
  std::string DecodeText(std::string bytes) const override;
  std::string_view EncodeText(std::string_view text, std::string& buffer) const override;
  const char* TypeWord() const override { return "widememo"; }
  TVariant GetValue() const override { return TVariant(GetAsString()); }
};
