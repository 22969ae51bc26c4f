/*
 * Pins down how TVariant converts, compares and shares its values. The tests build values of
 * several types and check the text, number, date and byte forms, the conversions that must throw
 * EConvertError, and which types count as equal. The last test looks at the shared pointer behind
 * byte values.
 */
#include <gtest/gtest.h>

#include "platform/db/Variant.h"
#include "platform/rtl/Exceptions.h"

TEST(Variant, ConversionsUseGermanTextAndRefuseWhatCannotConvert) {
  EXPECT_TRUE(TVariant().IsNull());
  EXPECT_EQ(TVariant(1.5).AsString(), "1,5");
  EXPECT_DOUBLE_EQ(TVariant("2,25").AsDouble(), 2.25);
  EXPECT_EQ(TVariant("42").AsInt64(), 42);
  // Halves round to the even neighbour: 2.5 gives 2, but 3.5 gives 4.
  EXPECT_EQ(TVariant(2.5).AsInt64(), 2);
  EXPECT_EQ(TVariant(3.5).AsInt64(), 4);
  // True has all bits set as an integer, so it reads as -1 and not as 1.
  EXPECT_EQ(TVariant(true).AsInt64(), -1);
  EXPECT_TRUE(TVariant("true").AsBoolean());
  // Dates are day numbers; 36526 is 1 January 2000, and the text form converts back to the same
  // number.
  EXPECT_EQ(TVariant::FromDateTime(36526).AsString(), "01.01.2000");
  EXPECT_DOUBLE_EQ(TVariant("01.01.2000").AsDateTime(), 36526);
  EXPECT_EQ(TVariant::FromCurrency(1.5).Type(), TVarType::Currency);
  EXPECT_THROW(TVariant().AsInt64(), EConvertError);
  EXPECT_THROW(TVariant("abc").AsDouble(), EConvertError);
  EXPECT_THROW(TVariant(1).AsArray(), EConvertError);
  // Null refuses to become a number but does become empty text.
  EXPECT_EQ(TVariant().AsString(), "");
}

TEST(Variant, EqualityComparesNumbersByValue) {
  EXPECT_EQ(TVariant(2), TVariant(2.0));
  EXPECT_EQ(TVariant(2), TVariant::FromCurrency(2.0));
  // Integers, floats, currency and date-times compare by value across their types. Text, booleans
  // and null do not equal a number, even where a conversion would give the same one.
  EXPECT_FALSE(TVariant(2) == TVariant("2"));
  EXPECT_FALSE(TVariant() == TVariant(0));
  EXPECT_EQ(TVariant(), TVariant());
  EXPECT_EQ(TVariant::ArrayOf({1, "a"}), TVariant::ArrayOf({1, "a"}));
  EXPECT_FALSE(TVariant(true) == TVariant(1));
  EXPECT_EQ(TVariant::FromDateTime(45000), TVariant(45000));
  EXPECT_FALSE(TVariant::FromDateTime(45000) == TVariant("45000"));
}

// Bytes are shared by the copies of a value and never changed through it:
// a parameter's BLOB reaches the engine without a copy, and equality still
// compares what the bytes say.
TEST(Variant, BytesAreSharedByCopiesAndComparedByContent) {
  const TVariant::Bytes content{1, 2, 3};
  const TVariant value(content);
  const TVariant copy = value;
  ASSERT_NE(value.SharedBytesValue(), nullptr);
  // Equal pointers prove that the copy holds the same buffer and not a second one with the same
  // content.
  EXPECT_EQ(copy.SharedBytesValue().get(), value.SharedBytesValue().get());
  EXPECT_EQ(*value.SharedBytesValue(), content);
  EXPECT_EQ(value.AsBytes(), content);
  EXPECT_EQ(value.AsString(), std::string("\x01\x02\x03"));
  EXPECT_EQ(value, TVariant(TVariant::Bytes{1, 2, 3}));
  EXPECT_FALSE(value == TVariant(TVariant::Bytes{1, 2, 4}));
  EXPECT_EQ(TVariant(TVariant::Bytes{}), TVariant(TVariant::Bytes{}));
  EXPECT_EQ(TVariant("abc").SharedBytesValue(), nullptr);
  EXPECT_EQ(TVariant().SharedBytesValue(), nullptr);

  TVariant replaced = value;
  // Assigning must exchange the buffer that replaced points to; writing into the shared one would
  // change value and copy as well.
  replaced = TVariant(TVariant::Bytes{9});
  EXPECT_EQ(value.AsBytes(), content) << "a new value replaced the bytes in place";
}
