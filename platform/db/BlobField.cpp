/*
 * Moves byte, BLOB and memo values between fields and their storage. Fixed and variable byte
 * fields pack their value into a record buffer of DataSize bytes, while BLOB fields read and write
 * through streams the dataset creates. ReadAll and WriteAll carry the raw bytes; the text forms
 * pass through DecodeText and EncodeText, which the memo classes override to convert to and from
 * UTF-8.
 */
#include "platform/db/BlobField.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/WideText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/Strings.h"

// ---------------------------------------------------------------- bytes

std::string TBinaryField::GetAsString() const {
  // Bytes become characters one for one, without any character set conversion.
  const TVariant::Bytes b = GetAsBytes();
  return std::string(b.begin(), b.end());
}

void TBinaryField::SetAsStringValue(std::string_view v) {
  SetAsBytesValue(TVariant::Bytes(v.begin(), v.end()));
}

void TBinaryField::GetText(std::string& text, bool) const {
  text = IsNull() ? std::string() : "(" + UpperCase(FieldTypeName(DataType())) + ")";
}

TVariant::Bytes TBytesField::GetAsBytes() const {
  TVariant::Bytes b(static_cast<size_t>(DataSize()));
  // GetData reports a null value by returning false; it is handed on as an empty value.
  if (!GetData(b.data())) return {};
  return b;
}

void TBytesField::SetAsBytesValue(const TVariant::Bytes& v) {
  TVariant::Bytes b(static_cast<size_t>(DataSize()), 0);
  // With a size of 16, a value of 3 bytes is followed by 13 zeros, and of 20 bytes the first 16
  // are kept.
  std::copy_n(v.begin(), std::min(v.size(), b.size()), b.begin());
  SetData(b.data());
}

TVariant::Bytes TVarBytesField::GetAsBytes() const {
  std::vector<uint8_t> buf(static_cast<size_t>(DataSize()), 0);
  if (!GetData(buf.data())) return {};
  uint16_t n;
  std::memcpy(&n, buf.data(), 2);
  // The stored length is limited to Size, so a larger number in the record cannot make the copy
  // run past the buffer.
  n = std::min<uint16_t>(n, static_cast<uint16_t>(Size()));
  return TVariant::Bytes(buf.begin() + 2, buf.begin() + 2 + n);
}

void TVarBytesField::SetAsBytesValue(const TVariant::Bytes& v) {
  std::vector<uint8_t> buf(static_cast<size_t>(DataSize()), 0);
  const uint16_t n = static_cast<uint16_t>(std::min(v.size(), static_cast<size_t>(Size())));
  // The length goes in by memcpy, in the machine's byte order, as GetAsBytes reads it back.
  std::memcpy(buf.data(), &n, 2);
  std::copy_n(v.begin(), n, buf.begin() + 2);
  SetData(buf.data());
}

// ---------------------------------------------------------------- BLOBs

template <class Bytes>
Bytes TBlobField::ReadAll() const {
  // An empty dataset has no record whose value could be read: the value is
  // empty, as a null one is.
  const TDataSet* dataset = DataSet();
  if (dataset->IsEmpty() && dataset->State() != dsInsert && dataset->State() != dsEdit) return Bytes();
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
  const uint8_t* whole = nullptr;
  int64_t size = 0;
  Bytes bytes;
  // A stream that can show its whole value as one block is copied from there at once; others are
  // read through ReadBuffer.
  if (auto* view = dynamic_cast<db::whole_value_stream*>(s.get()); view != nullptr && view->WholeValue(whole, size)) {
    const auto* first = reinterpret_cast<const typename Bytes::value_type*>(whole);
    bytes.assign(first, first + size);
  } else {
    bytes.resize(static_cast<size_t>(s->Size()));
    s->SetPosition(0);
    if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // Closed explicitly, so that an error raised by closing can reach the caller, which a destructor
  // could not pass on.
  db::close_stream(*s);
  return bytes;
}

void TBlobField::WriteAll(std::string_view bytes) {
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(*this, bmWrite);
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  db::close_stream(*s);
}

std::string TBlobField::GetAsString() const { return DecodeText(ReadAll<std::string>()); }

void TBlobField::SetAsStringValue(std::string_view v) {
  // Must outlive the WriteAll call, as the view EncodeText returns may point into it.
  std::string buffer;
  WriteAll(EncodeText(v, buffer));
}

int64_t TBlobField::BlobSize() const {
  // Null is answered without opening a stream. Otherwise the size counts stored bytes, not
  // characters.
  if (IsNull()) return 0;
  return DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead)->Size();
}

TVariant::Bytes TBlobField::GetAsBytes() const { return ReadAll<TVariant::Bytes>(); }

void TBlobField::SetAsBytesValue(const TVariant::Bytes& v) {
  WriteAll(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

void TBlobField::LoadFromStream(TStream& stream) {
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(*this, bmWrite);
  s->CopyFrom(stream, 0);
  db::close_stream(*s);
}

void TBlobField::SaveToStream(TStream& stream) const {
  // These are the raw bytes: a memo is written in its stored encoding, not as UTF-8.
  const std::string bytes = ReadAll<std::string>();
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TBlobField::Assign(const TField& source) {
  if (source.IsNull()) {
    Clear();
  } else if (source.IsBlob()) {
    // Another BLOB is copied byte for byte, without passing through either field's text
    // conversion.
    SetAsBytesValue(source.AsBytes());
  } else {
    TField::Assign(source);
  }
}

void TBlobField::GetText(std::string& text, bool) const {
  const std::string word = TypeWord();
  // The case of the word tells the two states apart: "(memo)" for null, "(MEMO)" for a value.
  text = "(" + (IsNull() ? word : UpperCase(word)) + ")";
}

std::string TMemoField::DecodeText(std::string bytes) const {
  return rtl::cp1252_to_utf8(bytes);
}

std::string_view TMemoField::EncodeText(std::string_view text, std::string& buffer) const {
  buffer = rtl::utf8_to_cp1252(text);
  return buffer;
}

std::string TWideMemoField::DecodeText(std::string bytes) const {
  // Two bytes make one unit, so 5 bytes give 2 units and the odd last byte is left out.
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return db::utf16_to_utf8(units);
}

std::string_view TWideMemoField::EncodeText(std::string_view text, std::string& buffer) const {
  const std::u16string units = db::utf8_to_utf16(text);
  // Stores the units in the machine's byte order without a terminator. The returned view points
  // into the caller's buffer.
  buffer.assign(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  return buffer;
}
