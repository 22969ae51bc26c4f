/*
 * Checks the conversion between engine and platform field types, and AssignField, which copies a
 * value between fields that may differ in type. The fixture's two datasets share one set of field
 * names, so a value set in src under one name can be assigned to dst under another and so cross
 * types. Blob contents are compared as raw bytes, with a new stream opened for each write or read.
 * Within a test the rows keep their values, so later steps overwrite what earlier ones left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRTypes.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/testing/VectorDataSet.h"
#include "platform/rtl/Stream.h"

namespace {

TEST(FieldTypeMapping, PlatformTypesByFirstRow) {
  // Several engine types share one platform type, so the mapping cannot be inverted: aftCardinal
  // and aftAutoIncLargeint both become ftLargeint.
  EXPECT_EQ(VDRAdvFieldTypeToFieldType(aftCardinal), ftLargeint);
  EXPECT_EQ(VDRAdvFieldTypeToFieldType(aftAutoIncLargeint), ftLargeint);
  EXPECT_EQ(VDRAdvFieldTypeToFieldType(aftShortint), ftSmallint);
  EXPECT_EQ(VDRAdvFieldTypeToFieldType(aftByte), ftWord);
  EXPECT_EQ(VDRAdvFieldTypeToFieldType(aftGuid), ftGuid);
  EXPECT_EQ(VDRAdvFieldTypeToFieldType(aftUnknown), ftUnknown);
  EXPECT_EQ(FieldTypeToVDRAdvFieldType(ftWideString), aftWideChar);
  EXPECT_EQ(FieldTypeToVDRAdvFieldType(ftBCD), aftDouble);
  EXPECT_EQ(FieldTypeToVDRAdvFieldType(ftAutoInc), aftAutoInc);
  EXPECT_EQ(FieldTypeToVDRAdvFieldType(ftOraClob), aftBlob);
  EXPECT_EQ(FieldTypeToVDRAdvFieldType(ftTimeStamp), aftTimeStamp);
  for (TFieldType refused : {ftUnknown, ftShortint, ftByte, ftLongWord, ftExtended, ftSingle, ftFixedWideChar, ftFMTBcd,
                             ftTimeStampOffset, ftVariant}) {
    // The exception is caught by hand because its text is checked too; if nothing is thrown,
    // ADD_FAILURE reports the type that was accepted.
    try {
      (void)FieldTypeToVDRAdvFieldType(refused);
      ADD_FAILURE() << refused;
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.Message(),
                "Unknown DataType: '" + std::to_string(static_cast<int>(refused)) + "' - Native error: 30289");
    }
  }
}

// Two open datasets in insert state: the source row and the destination row.
class AssignFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TVectorDataSet* ds : {&src, &dst}) {
      ds->FieldDefs().Add("S", ftString, 10);
      ds->FieldDefs().Add("W", ftWideString, 10);
      ds->FieldDefs().Add("I", ftInteger);
      ds->FieldDefs().Add("L", ftLargeint);
      ds->FieldDefs().Add("F", ftFloat);
      ds->FieldDefs().Add("M", ftMemo);
      ds->FieldDefs().Add("WM", ftWideMemo);
      ds->FieldDefs().Add("BL", ftBlob);
      ds->FieldDefs().Add("G", ftGraphic);
      ds->FieldDefs().Add("VB", ftVarBytes, 8);
      ds->Open();
      // Append starts a new row in each dataset, so the tests can set fields without posting.
      ds->Append();
    }
  }
  TField& s(const char* name) { return src.FieldByName(name); }
  TField& d(const char* name) { return dst.FieldByName(name); }
  void WriteBlob(TField& f, const std::string& bytes) {
    auto stream = f.DataSet()->CreateBlobStream(f, bmWrite);
    stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  std::string ReadBlob(TField& f) {
    auto stream = f.DataSet()->CreateBlobStream(f, bmRead);
    std::string bytes(static_cast<size_t>(stream->Size()), '\0');
    // An empty blob skips the read and comes back as an empty string.
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
  }
  static std::string GraphicHeader(int32_t size, uint16_t count = 1, uint16_t type = 256) {
    // Eight bytes in host byte order: count at 0, type at 2, size of the picture data at 4.
    std::string h(8, '\0');
    std::memcpy(h.data(), &count, 2);
    std::memcpy(h.data() + 2, &type, 2);
    std::memcpy(h.data() + 4, &size, 4);
    return h;
  }

  TVectorDataSet src;
  TVectorDataSet dst;
};

TEST_F(AssignFieldTest, ScalarPairs) {
  // Bit 40 lies outside 32 bits, so a copy through a 32-bit integer would yield 0.
  s("L").SetAsLargeInt(int64_t{1} << 40);
  AssignField(s("L"), d("L"));
  EXPECT_EQ(d("L").AsLargeInt(), int64_t{1} << 40);
  s("I").SetAsInteger(-5);
  AssignField(s("I"), d("L"));
  EXPECT_EQ(d("L").AsLargeInt(), -5) << "sign-extended into the 64-bit field";
  s("L").SetAsLargeInt(77);
  AssignField(s("L"), d("F"));
  EXPECT_EQ(d("F").AsFloat(), 77.0);
  s("S").SetAsString("Grüße");
  AssignField(s("S"), d("W"));
  EXPECT_EQ(d("W").AsString(), "Grüße");
  s("L").Clear();
  // The target still holds -5 from above, so null here proves it was overwritten.
  AssignField(s("L"), d("L"));
  EXPECT_TRUE(d("L").IsNull());
  s("I").Clear();
  d("S").SetAsString("x");
  AssignField(s("I"), d("S"));
  EXPECT_TRUE(d("S").IsNull()) << "null stays null";
}

TEST_F(AssignFieldTest, VarBytes) {
  s("VB").SetAsBytes({1, 2, 3});
  AssignField(s("VB"), d("VB"));
  EXPECT_EQ(d("VB").AsBytes(), (TVariant::Bytes{1, 2, 3}));
  s("VB").Clear();
  AssignField(s("VB"), d("VB"));
  EXPECT_TRUE(d("VB").IsNull());
}

TEST_F(AssignFieldTest, BlobsAndTexts) {
  s("WM").SetAsString("Ärger €");
  AssignField(s("WM"), d("S"));
  EXPECT_EQ(d("S").AsString(), "Ärger €");
  s("M").SetAsString("Memo ä");
  AssignField(s("M"), d("WM"));
  EXPECT_EQ(d("WM").AsString(), "Memo ä");

  const std::string payload = "\x01\x02\x03 binary \xFF";
  WriteBlob(s("BL"), payload);
  AssignField(s("BL"), d("BL"));
  EXPECT_EQ(ReadBlob(d("BL")), payload);

  s("W").SetAsString("Ωmega");
  AssignField(s("W"), d("BL"));
  // Five UTF-16 units make 10 bytes. The length is given because the high byte of 'm' is zero and
  // would end a C string early. The 12 payload bytes stored before must leave no tail.
  EXPECT_EQ(ReadBlob(d("BL")), std::string(reinterpret_cast<const char*>(u"Ωmega"), 10)) << "UTF-16, no terminator";
  AssignField(d("BL"), s("W"));
  EXPECT_EQ(s("W").AsString(), "Ωmega");
}

TEST_F(AssignFieldTest, GraphicHeaderIsDroppedOnlyWhenItFits) {
  const std::string picture = "PICTUREDATA";
  // The size field says 11 and 11 bytes follow, so only those 11 of the 19 stored bytes arrive.
  WriteBlob(s("G"), GraphicHeader(static_cast<int32_t>(picture.size())) + picture);
  AssignField(s("G"), d("BL"));
  EXPECT_EQ(ReadBlob(d("BL")), picture);

  // The header now claims 12 bytes where 11 follow, so it counts as content and all 19 bytes are
  // copied.
  const std::string wrongSize = GraphicHeader(static_cast<int32_t>(picture.size()) + 1) + picture;
  WriteBlob(s("G"), wrongSize);
  AssignField(s("G"), d("BL"));
  EXPECT_EQ(ReadBlob(d("BL")), wrongSize);

  const std::string wrongType = GraphicHeader(static_cast<int32_t>(picture.size()), 1, 257) + picture;
  WriteBlob(s("G"), wrongType);
  AssignField(s("G"), d("G"));
  EXPECT_EQ(ReadBlob(d("G")), wrongType);
}

}  // namespace
