/*
 * Exercises a value that carries its own type, null state and bytes, through conversion,
 * ownership, casts, arithmetic, comparison, streaming and exchange with TVariant. Operations work
 * in place: the receiver is the left operand and also takes the result, which a typed getter then
 * reads back. Errors are mostly checked by their native number, and several tests read the value
 * again afterwards to show that a failed operation changed nothing. Where ownership matters, the
 * memory manager's byte count or a weak_ptr tells when bytes are released.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

TEST(EngineValue, NullsAndTexts) {
  TVDRVariant v(bftVarchar);
  EXPECT_TRUE(v.IsNull());
  // A null reads as empty text, but a numeric read of it raises 30016.
  EXPECT_EQ(v.AsAnsiString(), "");
  EXPECT_EQ(native_error_of([&] { (void)v.AsInteger(); }), 30016);
  EXPECT_EQ(native_error_of([&] { v.CheckDataForNull(); }), 30016);
  v.SetAsAnsiString("abc");
  EXPECT_FALSE(v.IsNull());
  // The stored size includes the terminator, the string length does not.
  EXPECT_EQ(v.DataSize(), 4);
  EXPECT_EQ(v.StrLen(), 3);
  v.SetAsAnsiString("");
  EXPECT_TRUE(v.IsNull()) << "an empty text is null";

  TVDRVariant w(bftWideVarchar);
  w.SetAsWideString(u"Grüße");
  // Five UTF-16 units and a terminator at two bytes each make 12; StrLen counts units, not bytes.
  EXPECT_EQ(w.DataSize(), 12);
  EXPECT_EQ(w.StrLen(), 5);
  // The narrow form has one byte per character. The literal is split because an "e" straight after
  // \xDF would be read as another hex digit.
  EXPECT_EQ(w.AsAnsiString(), "Gr\xFC\xDF" "e");
  w.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(w.DataType(), bftVarchar);
  EXPECT_EQ(w.AsAnsiString(), "Gr\xFC\xDF" "e");
  TVDRVariant cyrillic(bftWideVarchar);
  cyrillic.SetAsWideString(u"Ж");
  // This character has no narrow form, so the value stays wide instead of losing text.
  cyrillic.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(cyrillic.DataType(), bftWideVarchar);

  TVDRVariant i(bftSignedInt32);
  // -1 marks a type that has no string length, which keeps it apart from a text of length 0.
  EXPECT_EQ(i.StrLen(), -1);
  i.SetAsAnsiString("42");
  EXPECT_EQ(i.DataType(), bftSignedInt32) << "a typed value keeps its type";
  EXPECT_EQ(i.AsInteger(), 42);
  EXPECT_EQ(i.AsAnsiString(), "42");
  EXPECT_EQ(i.AsDouble(), 42.0);
  // Text put into a typed value is converted to that type, so text that is no number is an error
  // and does not turn the value into a string.
  EXPECT_EQ(native_error_of([&] { i.SetAsAnsiString("x"); }), 30051);

  TVDRVariant untyped;
  untyped.SetAsDouble(2.5);
  EXPECT_EQ(untyped.DataType(), bftDouble) << "an unknown value takes the setter's type";
  // The decimal separator in the text form is a comma.
  EXPECT_EQ(untyped.AsAnsiString(), "2,5");
}

TEST(EngineValue, TypedAccessRoundTrips) {
  TVDRVariant v;
  v.SetAsExtended(1.25L);
  EXPECT_EQ(v.DataSize(), 10);
  EXPECT_EQ(v.AsExtended(), 1.25L);
  TVDRVariant d;
  // The fraction is the part of the day in milliseconds: 0.75 * 86400000 = 64800000. Reading the
  // value as a date alone drops it.
  d.SetAsTDateTime(EncodeDate(2024, 3, 5) + 0.75);
  EXPECT_EQ(d.DataType(), bftDateTime);
  EXPECT_EQ(d.AsVDRDateTime().Time, 64800000);
  EXPECT_DOUBLE_EQ(d.AsTDateTime(), EncodeDate(2024, 3, 5) + 0.75);
  EXPECT_DOUBLE_EQ(d.AsTDate(), EncodeDate(2024, 3, 5));
  TVDRVariant b;
  b.SetAsBoolean(true);
  // True is stored as a 16-bit -1, all bits set, so code that looks at the raw bytes must not
  // expect 1.
  EXPECT_EQ(*static_cast<const int16_t*>(b.pData()), -1);
  EXPECT_EQ(b.AsAnsiString(), "True");
  TVDRVariant c;
  c.SetAsCurrency(12.5);
  EXPECT_EQ(c.DataType(), bftCurrency);
  EXPECT_EQ(c.AsInteger(), 12);
}

TEST(EngineValue, OwnershipLinksAndCopies) {
  const int64_t before = MemoryManager.TotalMemAllocated();
  {
    int32_t outside = 7;
    TVDRVariant linked;
    // The last argument chooses between copying (true) and linking (false). A linked value reads
    // the caller's memory each time, so the change to 8 shows through.
    linked.SetData(&outside, 4, bftSignedInt32, false);
    EXPECT_TRUE(linked.IsDataLinked());
    outside = 8;
    EXPECT_EQ(linked.AsInteger(), 8);
    TVDRVariant copy;
    copy.Assign(linked, true);
    EXPECT_FALSE(copy.IsDataLinked());
    // The copy was taken while the variable held 8, so this change must not reach it.
    outside = 9;
    EXPECT_EQ(copy.AsInteger(), 8);
    // If this became a link, the value would point at its own block without owning it, and nobody
    // would free the block.
    copy.SetData(copy.pData(), 4, bftSignedInt32, false);
    EXPECT_FALSE(copy.IsDataLinked()) << "linking to its own buffer keeps it";
    EXPECT_EQ(copy.AsInteger(), 8);
    TVDRVariant borrow;
    // The borrower points into the buffer of copy and must not outlive it; being declared later,
    // it is destroyed first.
    borrow.Assign(copy, false);
    EXPECT_TRUE(borrow.IsDataLinked());
    EXPECT_EQ(borrow.pData(), copy.pData());
    linked.SetAsInteger(5);  // a linked buffer is never written: the value takes its own
    EXPECT_EQ(outside, 9);
    EXPECT_FALSE(linked.IsDataLinked());

    uint8_t target[4] = {};
    // A limit of -1 lets the copy through, while a limit of 3 is refused for a 4-byte value. A
    // null value returns false and raises nothing.
    EXPECT_TRUE(copy.CopyDataToAddress(target, -1));
    EXPECT_EQ(native_error_of([&] { copy.CopyDataToAddress(target, 3); }), 20056);
    TVDRVariant empty(bftVarchar);
    EXPECT_FALSE(empty.CopyDataToAddress(target, -1));
  }
  // Read after the inner block has ended, when the destructors have given back whatever the values
  // owned.
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before);
}

// Shared bytes live as long as any value linked to them, moved or
// assigned by link, and a copy or a new value lets them go.
TEST(EngineValue, SharedBytesLiveWhileAValueHoldsThem) {
  auto owner = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
  std::weak_ptr<std::vector<uint8_t>> watch = owner;
  TVDRVariant first;
  first.ShareData(owner, owner->data(), 3, bftBlob);
  // From here on only values hold the bytes, so the weak_ptr shows exactly when the last of them
  // lets go.
  owner.reset();
  EXPECT_TRUE(first.IsDataLinked());
  TVDRVariant linked;
  // Assigning by link takes a share in the ownership, not just the pointer, which is why clearing
  // the first value below leaves the bytes alive.
  linked.Assign(first, false);
  EXPECT_EQ(linked.pData(), first.pData());
  EXPECT_EQ(linked.SharedOwner(), first.SharedOwner());
  TVDRVariant copy;
  copy.Assign(first, true);
  EXPECT_EQ(copy.SharedOwner(), nullptr);
  EXPECT_NE(copy.pData(), first.pData());
  first.Clear(bftBlob);
  EXPECT_FALSE(watch.expired()) << "the linked value still holds the bytes";
  TVDRVariant moved(std::move(linked));
  // A move hands the share over; a share left behind in the source would keep the bytes alive for
  // too long.
  EXPECT_EQ(linked.SharedOwner(), nullptr);
  // Fatal on failure, because the next check reads the bytes and they would already be gone.
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(moved.pData()),
                                 static_cast<const uint8_t*>(moved.pData()) + moved.DataSize()),
            (std::vector<uint8_t>{1, 2, 3}));
  TVDRVariant target;
  target = std::move(moved);
  EXPECT_FALSE(watch.expired());
  const uint8_t other[] = {9};
  // By now target is the last holder: first was cleared, and linked and moved gave up their shares
  // when they were moved from.
  target.SetData(other, 1, bftBlob, true);
  EXPECT_TRUE(watch.expired()) << "a new value lets the shared bytes go";
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(copy.pData()),
                                 static_cast<const uint8_t*>(copy.pData()) + copy.DataSize()),
            (std::vector<uint8_t>{1, 2, 3}));
}

TEST(EngineValue, CastAndSetDataType) {
  TVDRVariant v;
  v.SetAsAnsiString("12");
  // The bytes are rebuilt for the new type: three bytes of text, "12" and its terminator, become a
  // two-byte integer.
  v.Cast(bftSignedInt16);
  EXPECT_EQ(v.DataType(), bftSignedInt16);
  EXPECT_EQ(v.DataSize(), 2);
  EXPECT_EQ(v.AsSmallint(), 12);
  TVDRVariant bad;
  bad.SetAsAnsiString("abc");
  EXPECT_EQ(native_error_of([&] { bad.Cast(bftSignedInt32); }), 30051);
  EXPECT_EQ(bad.AsAnsiString(), "abc") << "a failed cast changes nothing";
  // Unlike a cast, setting the type converts nothing: the old content is dropped and the value
  // becomes null.
  bad.SetDataType(bftSignedInt32);
  EXPECT_TRUE(bad.IsNull());
  EXPECT_EQ(bad.DataType(), bftSignedInt32);
  TVDRVariant clob;
  // The clob holds three bytes without a terminator; the cast to text adds one, hence the size of
  // 4 below.
  clob.SetData("xyz", 3, bftClob, true);
  clob.Cast(bftVarchar);
  EXPECT_EQ(clob.DataSize(), 4);
  EXPECT_EQ(clob.AsAnsiString(), "xyz");
  TVDRVariant null(bftVarchar);
  // A null has nothing to convert, so only its type changes and no error is raised.
  null.Cast(bftDouble);
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.DataType(), bftDouble);
}

// Builds an integer value of a chosen width. The type is set first, and since a typed value keeps
// its type, SetAsInt64 converts the number into it.
TVDRVariant Int(TVDRBaseFieldType t, int64_t v) {
  TVDRVariant x(t);
  x.SetAsInt64(v);
  return x;
}

TEST(EngineValue, ArithmeticInTheCommonType) {
  auto u8 = Int(bftUnsignedInt8, 200);
  // 200 + 100 = 300, and 300 - 256 = 44: two operands of one type are not widened.
  u8.Add(Int(bftUnsignedInt8, 100));
  EXPECT_EQ(u8.DataType(), bftUnsignedInt8);
  EXPECT_EQ(u8.AsInteger(), 44) << "wraps in the width of the type";
  auto seven = Int(bftSignedInt32, 7);
  // Integer division drops the fraction, and the remainder below takes the sign of the dividend:
  // -7 modulo 2 is -1, not 1.
  seven.Division(Int(bftSignedInt32, 2));
  EXPECT_EQ(seven.AsInteger(), 3);
  auto minus7 = Int(bftSignedInt32, -7);
  minus7.Modulo(Int(bftSignedInt32, 2));
  EXPECT_EQ(minus7.AsInteger(), -1);
  auto mixed = Int(bftSignedInt8, 100);
  // Neither operand type can hold both ranges, so the common type is a signed 32-bit integer and
  // 60100 fits.
  mixed.Add(Int(bftUnsignedInt16, 60000));
  EXPECT_EQ(mixed.DataType(), bftSignedInt32);
  EXPECT_EQ(mixed.AsInteger(), 60100);
  auto bits = Int(bftSignedInt32, 12);
  // In binary, 1100 and 1010 give 1000, which is 8; then 1000 or 0011 gives 1011, which is 11.
  bits.BinaryAND(Int(bftSignedInt32, 10));
  EXPECT_EQ(bits.AsInteger(), 8);
  bits.BinaryOr(Int(bftSignedInt32, 3));
  EXPECT_EQ(bits.AsInteger(), 11);
  TVDRVariant half;
  half.SetAsDouble(1.5);
  half.Mul(Int(bftSignedInt32, 3));
  EXPECT_EQ(half.DataType(), bftDouble);
  EXPECT_EQ(half.AsDouble(), 4.5);
  auto minInt = Int(bftSignedInt64, std::numeric_limits<int64_t>::min());
  // The true quotient is one more than int64 can hold, and plain C++ division is undefined there.
  // The expected result is the minimum itself, as if the negation had wrapped.
  minInt.Division(Int(bftSignedInt64, -1));
  EXPECT_EQ(minInt.AsInt64(), std::numeric_limits<int64_t>::min());

  TVDRVariant ab(bftVarchar), cd(bftVarchar), nullText(bftVarchar), nullInt(bftSignedInt32);
  ab.SetAsAnsiString("ab");
  cd.SetAsAnsiString("cd");
  // In text addition a null counts as empty, on either side. In the integer additions further down
  // a null on either side makes the result null.
  ab.Add(nullText);
  EXPECT_EQ(ab.AsAnsiString(), "ab") << "text + null = text";
  nullText.Add(cd);
  EXPECT_EQ(nullText.AsAnsiString(), "cd") << "null + text = text";
  ab.Add(cd);
  EXPECT_EQ(ab.AsAnsiString(), "abcd");
  auto five = Int(bftSignedInt32, 5);
  five.Add(nullInt);
  EXPECT_TRUE(five.IsNull());
  nullInt.Add(Int(bftSignedInt32, 5));
  EXPECT_TRUE(nullInt.IsNull());
  TVDRVariant number(bftVarchar);
  number.SetAsAnsiString("n");
  // A number added to text is appended as text. The order of the operands sets only the order of
  // the characters, so the integer receiver below turns into bftVarchar.
  number.Add(Int(bftSignedInt32, 5));
  EXPECT_EQ(number.AsAnsiString(), "n5");
  auto numberFirst = Int(bftSignedInt32, 1);
  numberFirst.Add(number);
  EXPECT_EQ(numberFirst.DataType(), bftVarchar);
  EXPECT_EQ(numberFirst.AsAnsiString(), "1n5");
}

// Operands already of the common type are read where they stand: the
// result must still go to a buffer of the value's own, never into data it
// only links to, and an operation that fails leaves the value as it was.
TEST(EngineValue, ArithmeticOnOperandsOfTheCommonType) {
  double outside = 2.5;
  TVDRVariant linked;
  linked.SetData(&outside, sizeof outside, bftDouble, false);
  // Receiver and operand are the same object, so both sides must be read before the result is
  // stored: 2.5 + 2.5 = 5.
  linked.Add(linked);
  EXPECT_EQ(linked.AsDouble(), 5.0);
  EXPECT_EQ(outside, 2.5) << "the linked data stays as it was";

  auto self = Int(bftSignedInt64, 21);
  self.Add(self);
  EXPECT_EQ(self.AsInt64(), 42);

  auto seven = Int(bftSignedInt32, 7);
  // The receiver is checked afterwards for type and content, since a conversion to the common type
  // must not stick when the operation fails.
  EXPECT_THROW(seven.Division(Int(bftSignedInt32, 0)), std::exception);
  EXPECT_EQ(seven.DataType(), bftSignedInt32);
  EXPECT_EQ(seven.AsInteger(), 7);
}

TEST(EngineValue, DateTimeArithmeticNormalises) {
  TVDRVariant a, b;
  // A date time is a day number and the milliseconds within that day. 23 h + 2 h = 25 h, which
  // carries one day and leaves 1 h.
  a.SetAsVDRDateTime({10, 23 * 3600000});
  b.SetAsVDRDateTime({0, 2 * 3600000});
  a.Add(b);
  EXPECT_EQ(a.AsVDRDateTime().Date, 11);
  EXPECT_EQ(a.AsVDRDateTime().Time, 3600000);
  TVDRVariant c, d;
  c.SetAsVDRDateTime({10, 3600000});
  d.SetAsVDRDateTime({0, 2 * 3600000});
  // 1 h - 2 h is negative, so a day is borrowed: day 9 at 23 h.
  c.Sub(d);
  EXPECT_EQ(c.AsVDRDateTime().Date, 9);
  EXPECT_EQ(c.AsVDRDateTime().Time, 23 * 3600000);
  TVDRVariant day;
  day.SetAsVDRDate(1000);
  // An integer added to a date counts as days, and the result stays a date.
  day.Add(Int(bftSignedInt32, 5));
  EXPECT_EQ(day.DataType(), bftDate);
  EXPECT_EQ(day.AsVDRDate(), 1005);
}

TEST(EngineValue, ArithmeticErrors) {
  struct Case {
    const char* name;
    std::function<void()> call;
    int32_t code;
    const char* text;
  };
  TVDRVariant text(bftVarchar), one(bftSignedInt32), zero(bftSignedInt32), f(bftDouble), blob, fzero(bftDouble);
  text.SetAsAnsiString("x");
  one.SetAsInteger(1);
  zero.SetAsInteger(0);
  f.SetAsDouble(1.5);
  fzero.SetAsDouble(0);
  blob.SetData("ab", 3, bftBlob, true);
  TVDRVariant logical, money;
  logical.SetAsBoolean(true);
  money.SetAsCurrency(1);
  // The cases share these operands by reference and run in order, which works only because a
  // failed operation leaves its receiver alone. Code 30127 stands for both the text division and
  // the integer-only operators, so the message is needed to tell them apart.
  const Case cases[] = {
      {"text minus", [&] { text.Sub(text); }, 30125, "Non-numeric argument in numeric operator '-'"},
      {"text times", [&] { text.Mul(text); }, 30126, "Non-numeric argument in numeric operator '*'"},
      {"text divided", [&] { text.Division(text); }, 30127, "Non-numeric argument in numeric operator '/'"},
      {"blob plus", [&] { blob.Add(one); }, 30124, "Non-numeric argument in numeric operator '+'"},
      {"float modulo", [&] { f.Modulo(one); }, 30127, "Integer Datatype required in binary operator '% (Integer modulo)'"},
      {"float and", [&] { f.BinaryAND(one); }, 30127, "Integer Datatype required in binary operator '& (binary \"and\")'"},
      {"float or", [&] { f.BinaryOr(one); }, 30127, "Integer Datatype required in binary operator '| (binary \"or\")'"},
      {"integer by zero", [&] { one.Division(zero); }, 30128, "Division error: Division by zero"},
      {"modulo by zero", [&] { one.Modulo(zero); }, 30128, "Division error: Division by zero"},
      {"float by zero", [&] { f.Division(fzero); }, 30128, "Division error: Floating point division by zero"},
      {"logical with currency", [&] { logical.Add(money); }, 30124, "Non-numeric argument in numeric operator '+'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE();
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
      // The exception adds the native error number to the text itself; the table holds only the
      // part before it.
      EXPECT_EQ(e.Message(), std::string(c.text) + " - Native error: " + std::to_string(c.code));
    }
  }
  EXPECT_EQ(one.AsInteger(), 1) << "failed operations leave the value";
  EXPECT_EQ(f.AsDouble(), 1.5);
}

TEST(EngineValue, InvertValue) {
  auto u = Int(bftUnsignedInt8, 1);
  // An unsigned value is negated within its width: 256 - 1 = 255.
  u.InvertValue();
  EXPECT_EQ(u.AsInteger(), 255);
  auto s = Int(bftSignedInt16, 5);
  s.InvertValue();
  EXPECT_EQ(s.AsInteger(), -5);
  TVDRVariant b;
  b.SetAsBoolean(false);
  // For a logical value inverting means "not"; for the date below it negates the day number.
  b.InvertValue();
  EXPECT_TRUE(b.AsBoolean());
  TVDRVariant date;
  date.SetAsVDRDate(7);
  date.InvertValue();
  EXPECT_EQ(date.AsVDRDate(), -7);
  TVDRVariant t, nul(bftVarchar);
  t.SetAsVDRTime(5);
  // A time has no inverse and raises 30123, whereas a null is simply left null.
  EXPECT_EQ(native_error_of([&] { t.InvertValue(); }), 30123);
  nul.InvertValue();
  EXPECT_TRUE(nul.IsNull());
}

TEST(EngineValue, CompareWithAndWithoutNullLogic) {
  TVDRVariant nul(bftSignedInt32);
  auto five = Int(bftSignedInt32, 5);
  // The first flag decides how nulls are reported. When it is false, null sorts below five and
  // equals another null; when it is true, the result names which side was null.
  EXPECT_EQ(nul.Compare(five, false, false, false), cmprLower);
  EXPECT_EQ(nul.Compare(five, true, false, false), cmprLeftNull);
  EXPECT_EQ(five.Compare(nul, false, false, false), cmprGreater);
  EXPECT_EQ(nul.Compare(nul, false, false, false), cmprEqual);
  EXPECT_EQ(nul.Compare(nul, true, false, false), cmprBothNull);
  TVDRVariant longer(bftVarchar), prefix(bftVarchar);
  longer.SetAsAnsiString("Meier & Co");
  prefix.SetAsAnsiString("MEIER");
  // With the last flag set it is enough that the left text begins with the right one, here
  // regardless of case. Without it the longer text is greater.
  EXPECT_EQ(longer.Compare(prefix, false, true, true), cmprEqual);
  EXPECT_EQ(longer.Compare(prefix, false, true, false), cmprGreater);
}

TEST(EngineValue, StreamForm) {
  TVDRMemoryStream s;
  TVDRVariant nul(bftSignedInt32);
  nul.SaveToStream(s);
  auto one = Int(bftSignedInt32, 1);
  one.SaveToStream(s);
  const auto* raw = static_cast<const uint8_t*>(s.Memory());
  // A null takes two bytes, the type and the mark 255. Any other value here has the type, a 0, the
  // size in four bytes with the lowest first, and then the data: 4 and 1 for this integer.
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + s.Size()), (std::vector<uint8_t>{7, 255, 7, 0, 4, 0, 0, 0, 1, 0, 0, 0}));
  s.SetPosition(0);
  TVDRVariant a, b;
  a.LoadFromStream(s);
  b.LoadFromStream(s);
  EXPECT_TRUE(a.IsNull());
  // The type is restored from the stream even for a null, although the receiver started without
  // one.
  EXPECT_EQ(a.DataType(), bftSignedInt32);
  EXPECT_EQ(b.AsInteger(), 1);
  EXPECT_FALSE(b.IsDataLinked());

  // A size larger than what follows is refused before anything is allocated.
  TVDRMemoryStream damaged;
  // The size field reads 0x7FFFFFFF, about two billion bytes, while a single byte follows it.
  const uint8_t bytes[] = {3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
  damaged.Write(bytes, sizeof bytes);
  damaged.SetPosition(0);
  EXPECT_EQ(native_error_of([&] { b.LoadFromStream(damaged); }), 10186);
  TVDRMemoryStream cut;
  // Ends inside the size field, which has its own error number, distinct from that of a size that
  // is too large.
  cut.Write(bytes, 3);
  cut.SetPosition(0);
  EXPECT_EQ(native_error_of([&] { b.LoadFromStream(cut); }), 10185);
}

TEST(EngineValue, PlatformVariant) {
  TVDRVariant v;
  v.SetAsVariant(TVariant(42));
  EXPECT_EQ(v.DataType(), bftSignedInt32);
  TVDRVariant big;
  // 2 to the power of 40 does not fit into 32 bits, so the value becomes a 64-bit integer.
  big.SetAsVariant(TVariant(static_cast<long long>(1) << 40));
  EXPECT_EQ(big.DataType(), bftSignedInt64);
  TVDRVariant text;
  text.SetAsVariant(TVariant("Grüße"));
  EXPECT_EQ(text.DataType(), bftWideVarchar);
  EXPECT_EQ(text.AsVariant().AsString(), "Grüße");
  TVDRVariant money;
  // Currency and date time come from named factories, since a bare C++ double could not say which
  // of them is meant.
  money.SetAsVariant(TVariant::FromCurrency(1.25));
  EXPECT_EQ(money.DataType(), bftCurrency);
  TVDRVariant when;
  when.SetAsVariant(TVariant::FromDateTime(45000.5));
  EXPECT_EQ(when.DataType(), bftDateTime);
  EXPECT_DOUBLE_EQ(when.AsVariant().AsDateTime(), 45000.5);
  TVDRVariant ansi;
  ansi.SetAsAnsiString("\xE4");
  // On the way out narrow text is converted too: the single byte E4 arrives as the letter it
  // stands for.
  EXPECT_EQ(ansi.AsVariant().AsString(), "ä");
  EXPECT_TRUE(TVDRVariant(bftSignedInt32).AsVariant().IsNull());
  TVDRVariant bytes;
  // Not every type crosses over: a byte array is refused on the way in with 30113, a clob on the
  // way out with 30114.
  EXPECT_EQ(native_error_of([&] { bytes.SetAsVariant(TVariant(TVariant::Bytes{1, 2})); }), 30113);
  TVDRVariant clob;
  clob.SetData("x", 1, bftClob, true);
  EXPECT_EQ(native_error_of([&] { (void)clob.AsVariant(); }), 30114);
}

}  // namespace
