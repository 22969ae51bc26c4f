/*
 * Checks that a session holds one sequence value for each object id and one named object for each
 * name regardless of case, with a later SetObject replacing the earlier object.
 */
#include <gtest/gtest.h>

#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/testing/TestEngine.h"
#include "platform/rtl/StringList.h"

namespace {

using Session = test_engine::Session;

TEST(SessionNamedObjects, SequenceValuesReplaceEachOtherById) {
  Session s;
  EXPECT_EQ(s.FSessionID, -1);
  s.SetObject(std::make_unique<TVDRSessionNamedObjectSequenceValue>(7, 10));
  s.SetObject(std::make_unique<TVDRSessionNamedObjectSequenceValue>(8, 1));
  // Id 7 is already held with value 10, so the count stays at 2 and 7 now reads 11.
  s.SetObject(std::make_unique<TVDRSessionNamedObjectSequenceValue>(7, 11));
  EXPECT_EQ(s.NamedObjectCount(), 2);
  const auto* seven = dynamic_cast<const TVDRSessionNamedObjectSequenceValue*>(s.GetObjectByID(7));
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->Value, 11);
  EXPECT_EQ(s.GetObjectByID(99), nullptr);
  s.DeleteObject(7);
  // Deleting an id that isn't held raises no error and changes nothing.
  s.DeleteObject(99);
  EXPECT_EQ(s.GetObjectByID(7), nullptr);
  EXPECT_EQ(s.NamedObjectCount(), 1);
}

TEST(SessionNamedObjects, NamedObjectsAreFoundAndReplacedIgnoringCase) {
  Session s;
  s.SetObject(std::make_unique<TVDRSessionNamedObject>("ABC"));
  EXPECT_NE(s.GetObjectByName("abc"), nullptr);
  s.SetObject(std::make_unique<TVDRSessionNamedObject>("Abc"));
  EXPECT_EQ(s.NamedObjectCount(), 1);
  EXPECT_EQ(s.GetObjectByName("abc")->FName, "Abc");
  EXPECT_EQ(s.GetObjectByName("abd"), nullptr);
}

}  // namespace
