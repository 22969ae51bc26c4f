/*
 * Turns a table's .VAL file into a list of per-field checks with their limits and defaults.
 * read_validity_checks loads the whole file into memory and steps through it with Reader, which
 * only moves forward, so fields must be read in exactly the order they are stored. Each value goes
 * through logical_value, which decodes it by the type of the field it belongs to, taken from the
 * table's descriptors. Any mismatch throws, so a caller gets the complete list or none.
 */
#include "platform/paradox/ValidityFile.h"

#include "platform/paradox/Pxlib.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/ParadoxFolder.h"
#include "platform/rtl/CodePage.h"

namespace fs = std::filesystem;

namespace paradox {

namespace {

// A .VAL of a table with at most 255 fields and three values of at most
// 256 bytes per field stays far below this.
constexpr std::uintmax_t kMaxFileSize = 1u << 20;
// Bits that combine: flags of 11 (1 + 2 + 8) mean required with a minimum and a default, so two
// values follow the flags byte and the maximum is absent.
constexpr int kRequired = 1, kMinimum = 2, kMaximum = 4, kDefault = 8;

class Reader {
 public:
  Reader(std::string bytes, const fs::path& file) : bytes_(std::move(bytes)), file_(file) {}
  uint16_t u16() {
    need(2);
    // Read as unsigned, since a plain char of 0x80 or above could be sign-extended and spoil the
    // combined number.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
    pos_ += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint8_t u8() {
    need(1);
    return static_cast<uint8_t>(bytes_[pos_++]);
  }
  std::string take(size_t n) {
    need(n);
    std::string part = bytes_.substr(pos_, n);
    pos_ += n;
    return part;
  }
  bool at_end() const { return pos_ == bytes_.size(); }
  [[noreturn]] void fail(const std::string& why) const { throw ParadoxError(file_.string() + ": " + why); }

 private:
  void need(size_t n) const {
    // Compares with what is left instead of adding n to pos_, which could overflow. pos_ never
    // passes the end, so the subtraction does not wrap.
    if (n > bytes_.size() - pos_) fail("Gültigkeitsprüfungen abgeschnitten");
  }
  std::string bytes_;
  size_t pos_ = 0;
  fs::path file_;
};

// A big-endian number of the record encoding as its unsigned bits.
uint64_t big_endian(const std::string& raw) {
  // Bytes before the last eight would be shifted out, so callers check the length first.
  uint64_t v = 0;
  for (unsigned char c : raw) v = (v << 8) | c;
  return v;
}

template <class T>
void store(ValueBuffer& buffer, T value) {
  std::memcpy(buffer.data(), &value, sizeof value);
}

// 1.0 (3FF0 and zeros in hex) is stored as BFF0 and zeros; its top bit is set and just gets
// cleared. -1.0 is stored as 400F followed by FF bytes; its top bit is clear, and inverting
// everything gives BFF0 and zeros.
double record_double(const std::string& raw) {
  uint64_t bits = big_endian(raw);
  // Positive numbers are stored with the sign bit set, negative ones with
  // every bit inverted, so that the bytes sort as the numbers do.
  bits = (bits & 0x8000000000000000ull) != 0 ? bits & ~0x8000000000000000ull : ~bits;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The record encoding of one value, as the engine's logical value.
ValueBuffer logical_value(const std::string& raw, const FieldDescriptor& field, rtl::code_page cp,
                          const Reader& reader) {
  // Zeroed, so that short text is terminated and the bytes behind a number are defined.
  ValueBuffer buffer{};
  // Fixed-size types need their exact length, so a flagged number of length 0 throws, whereas an
  // alpha of length 0 becomes empty text.
  auto size_must_be = [&](size_t n) {
    if (raw.size() != n) reader.fail("Feld \"" + field.name + "\": Prüfwert hat die falsche Länge");
  };
  switch (field.type) {
    case pxfAlpha: {
      std::string text = raw.substr(0, raw.find('\0'));
      text = rtl::utf8_to_cp1252(rtl::to_utf8(text, cp));
      // Keeps the last byte zero as terminator; text beyond 255 bytes is cut without an error.
      const size_t n = std::min(text.size(), kValueBufferSize - 1);
      std::memcpy(buffer.data(), text.data(), n);
      break;
    }
    case pxfShort:
      size_must_be(2);
      // Flipping the top bit restores the sign: bytes 80 05 give 0x0005 = 5, and 7F FF give 0xFFFF
      // = -1.
      store(buffer, static_cast<int16_t>(static_cast<uint16_t>(big_endian(raw) ^ 0x8000u)));
      break;
    case pxfLong: case pxfAutoInc: case pxfDate: case pxfTime:
      size_must_be(4);
      store(buffer, static_cast<int32_t>(static_cast<uint32_t>(big_endian(raw) ^ 0x80000000u)));
      break;
    case pxfNumber: case pxfCurrency: case pxfTimestamp:
      size_must_be(8);
      store(buffer, record_double(raw));
      break;
    case pxfLogical:
      size_must_be(1);
      // The top bit is not part of the truth value: 0x81 gives 1, 0x80 gives 0.
      store(buffer, static_cast<int16_t>((static_cast<unsigned char>(raw[0]) & 0x7F) != 0 ? 1 : 0));
      break;
    default: {
      const size_t n = std::min(raw.size(), kValueBufferSize);
      std::memcpy(buffer.data(), raw.data(), n);
      break;
    }
  }
  return buffer;
}

// Page numbers other than 437 and 850, including an unset 0, are read as Windows-1252 instead of
// failing.
rtl::code_page code_page_of(int dos_code_page) {
  switch (dos_code_page) {
    case 437: return rtl::code_page::cp437;
    case 850: return rtl::code_page::cp850;
    default: return rtl::code_page::windows_1252;
  }
}

}  // namespace

// The result has to agree with what logical_value stores: fldINT16 and fldBOOL go with two bytes,
// fldINT32, fldDATE and fldTIME with four, fldFLOAT and fldTIMESTAMP with a double.
LogicalType logical_type(int px_type) {
  switch (px_type) {
    case pxfAlpha: return fldZSTRING;
    case pxfDate: return fldDATE;
    case pxfShort: return fldINT16;
    case pxfLong: case pxfAutoInc: return fldINT32;
    case pxfCurrency: case pxfNumber: return fldFLOAT;
    case pxfLogical: return fldBOOL;
    case pxfMemoBLOb: case pxfBLOb: case pxfFmtMemoBLOb: case pxfOLE: case pxfGraphic: return fldBLOB;
    case pxfTime: return fldTIME;
    case pxfTimestamp: return fldTIMESTAMP;
    case pxfBCD: return fldBCD;
    case pxfBytes: return fldBYTES;
    default: return fldUNKNOWN;
  }
}

std::vector<ValidityEntry> read_validity_checks(const TParadoxTable& table) {
  std::vector<ValidityEntry> entries;
  const fs::path table_file = table.FileName();
  if (table_file.empty()) return entries;
  const fs::path file = family_file(table_file, ".VAL");
  if (file.empty()) return entries;
  // The error_code form keeps a failure from surfacing as a filesystem exception. The size limit
  // applies before anything is loaded.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxFileSize) throw ParadoxError(file.string() + ": Gültigkeitsprüfungen nicht lesbar");
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened has only the fail bit set, so it is neither good nor at its
  // end and is caught here.
  if (!in.good() && !in.eof()) throw ParadoxError(file.string() + ": Gültigkeitsprüfungen nicht lesbar");

  const std::vector<FieldDescriptor>& fields = table.Descriptors();
  const rtl::code_page cp = code_page_of(table.CodePage());
  Reader reader(std::move(bytes), file);
  const uint16_t count = reader.u16();
  // The table's descriptors must be filled by now: with none, a file with any entry is refused
  // here.
  if (count > fields.size()) reader.fail("mehr Prüfungen als Felder");
  for (uint16_t i = 0; i < count; ++i) {
    ValidityEntry entry;
    entry.field_number = reader.u16();
    if (entry.field_number < 1 || entry.field_number > static_cast<int>(fields.size()))
      reader.fail("Prüfung für ein Feld, das es nicht gibt");
    const uint8_t flags = reader.u8();
    entry.required = (flags & kRequired) != 0;
    entry.has_min = (flags & kMinimum) != 0;
    entry.has_max = (flags & kMaximum) != 0;
    entry.has_default = (flags & kDefault) != 0;
    const FieldDescriptor& field = fields[static_cast<size_t>(entry.field_number - 1)];
    // A value that is not flagged takes no bytes from the file, and its buffer stays zero. The
    // three calls below must keep the stored order of minimum, maximum, default.
    auto value = [&](bool present, ValueBuffer& target) {
      if (!present) return;
      const uint16_t length = reader.u16();
      if (length > kValueBufferSize) reader.fail("Prüfwert zu lang");
      target = logical_value(reader.take(length), field, cp, reader);
    };
    value(entry.has_min, entry.min);
    value(entry.has_max, entry.max);
    value(entry.has_default, entry.default_value);
    entries.push_back(entry);
  }
  if (!reader.at_end()) reader.fail("Daten nach den Gültigkeitsprüfungen");
  return entries;
}

}  // namespace paradox
