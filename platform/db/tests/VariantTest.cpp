#include <gtest/gtest.h>

#include "platform/db/Variant.h"
#include "platform/rtl/Exceptions.h"

TEST(Variant, ConversionsUseGermanTextAndRefuseWhatCannotConvert) {
  EXPECT_TRUE(TVariant().IsNull());
  EXPECT_EQ(TVariant(1.5).AsString(), "1,5");
  EXPECT_DOUBLE_EQ(TVariant("2,25").AsDouble(), 2.25);
  EXPECT_EQ(TVariant("42").AsInt64(), 42);
  EXPECT_EQ(TVariant(2.5).AsInt64(), 2);
  EXPECT_EQ(TVariant(3.5).AsInt64(), 4);
  EXPECT_EQ(TVariant(true).AsInt64(), -1);
  EXPECT_TRUE(TVariant("true").AsBoolean());
  EXPECT_EQ(TVariant::FromDateTime(36526).AsString(), "01.01.2000");
  EXPECT_DOUBLE_EQ(TVariant("01.01.2000").AsDateTime(), 36526);
  EXPECT_EQ(TVariant::FromCurrency(1.5).Type(), TVarType::Currency);
  EXPECT_THROW(TVariant().AsInt64(), EConvertError);
  EXPECT_THROW(TVariant("abc").AsDouble(), EConvertError);
  EXPECT_THROW(TVariant(1).AsArray(), EConvertError);
  EXPECT_EQ(TVariant().AsString(), "");
}

TEST(Variant, EqualityComparesNumbersByValue) {
  EXPECT_EQ(TVariant(2), TVariant(2.0));
  EXPECT_EQ(TVariant(2), TVariant::FromCurrency(2.0));
  EXPECT_FALSE(TVariant(2) == TVariant("2"));
  EXPECT_FALSE(TVariant() == TVariant(0));
  EXPECT_EQ(TVariant(), TVariant());
  EXPECT_EQ(TVariant::ArrayOf({1, "a"}), TVariant::ArrayOf({1, "a"}));
  EXPECT_FALSE(TVariant(true) == TVariant(1));
  EXPECT_EQ(TVariant::FromDateTime(45000), TVariant(45000));
  EXPECT_FALSE(TVariant::FromDateTime(45000) == TVariant("45000"));
}
