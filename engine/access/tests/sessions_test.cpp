/*
 * Checks how sessions join the one list that Sessions() returns, and how a session's name, its
 * owner and its active state limit one another. The default session is shared by the tests in the
 * process, so the test that closes it opens it again before it goes on. Sessions declared in a
 * test join the same list as the default one and are found there by name without regard to case.
 * Refusals are checked by message text or by native error number.
 */
#include <gtest/gtest.h>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRSession.h"
#include "engine/access/tests/fake_engines.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "platform/rtl/StringList.h"

using engine_test::native_error_of;

namespace {

// Runs f and hands back the text of the EDatabaseError it raises. An exception of another type
// passes through and fails the test, and "(none)" makes a missing error show up as a plain text
// mismatch.
template <class F>
std::string database_error_of(F&& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(none)";
}

TEST(SessionList, DefaultSessionAndLookups) {
  TVDRSessionList& list = Sessions();
  ASSERT_GE(list.GetCount(), 1);
  EXPECT_EQ(&list.GetSession(0), &Session());
  EXPECT_EQ(&VDRDefaultSession(), &Session());
  EXPECT_TRUE(Session().IsDefault());
  EXPECT_EQ(Session().SessionName(), "Default");
  EXPECT_EQ(list.FindSession(""), &Session());
  EXPECT_EQ(&list.GetSessionByName(""), &Session());
  EXPECT_EQ(list.FindSession("dEFAULT"), &Session());
  EXPECT_EQ(list.FindSession("Nowhere"), nullptr);
  try {
    list.GetSessionByName("Nowhere");
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 20002);
    EXPECT_EQ(e.Message().rfind("Invalid session name 'Nowhere'", 0), 0u) << e.Message();
  }

  TVDRSession second;
  EXPECT_FALSE(second.IsDefault());
  second.SetSessionName("Zweite");
  EXPECT_EQ(list.FindSession("ZWEITE"), &second);
  TStringList names;
  // The entry put in beforehand shows that GetSessionNames replaces the contents of the list
  // instead of adding to them.
  names.Add("stale");
  list.GetSessionNames(names);
  EXPECT_EQ(names.IndexOf("stale"), -1);
  EXPECT_NE(names.IndexOf("Zweite"), -1);
}

TEST(SessionList, NamesAreUniqueAndFixedWhileActive) {
  TVDRSession a, b;
  // The component name is what prefixes the messages of a further down, as in "A: Cannot perform".
  a.SetName("A");
  a.SetSessionName("Lager");
  EXPECT_EQ(database_error_of([&] { b.SetSessionName("LAGER"); }), "Duplicate session name 'LAGER'");
  b.SetSessionName("Kasse");
  EXPECT_EQ(database_error_of([&] { TVDRSession c; c.Open(); }), "Session name missing");
  a.Open();
  EXPECT_EQ(database_error_of([&] { a.SetSessionName("Neu"); }),
            "A: Cannot perform this operation on an active session");
  EXPECT_EQ(database_error_of([&] { a.SetAutoSessionName(true); }),
            "A: Cannot perform this operation on an active session");
}

TEST(SessionList, ActivationAndTheCurrentHandle) {
  TVDRSession other;
  other.SetSessionName("Nebenher");
  other.Open();
  EXPECT_TRUE(Session().GetActive()) << "another session's start activates the default one";
  EXPECT_NE(other.Handle(), Session().Handle());
  // The comparison above fetches both handles in an order the language leaves open. Fetching this
  // one again makes other the current session for certain.
  other.Handle();
  EXPECT_EQ(Sessions().GetCurrentSession(), &other);
  other.Close();
  EXPECT_EQ(Sessions().GetCurrentSession(), &Session());

  // Stopping the default session stops the engine until it starts again.
  Session().Close();
  EXPECT_EQ(native_error_of([] { VDRGetCurrentSession(); }), 20007);
  Session().Open();
  EXPECT_EQ(VDRGetCurrentSession(), Session().Handle());
  EXPECT_EQ(&Sessions().OpenSession(""), &Session());
  TVDRSession& opened = Sessions().OpenSession("Geoeffnet");
  EXPECT_TRUE(opened.GetActive());
  EXPECT_EQ(&Sessions().OpenSession("GEOEFFNET"), &opened);
}

TEST(SessionList, AutomaticNamesTakeAndGiveBackNumbers) {
  // The integers serve only as distinct owner addresses, one for each group of sessions that must
  // not meet.
  int owner1 = 0, owner2 = 0, owner3 = 0;
  TVDRSession s(&owner1);
  s.SetName("S");
  s.SetAutoSessionName(true);
  EXPECT_EQ(s.SessionName(), "S_1");
  EXPECT_EQ(database_error_of([&] { s.SetSessionName("X"); }),
            "S: Cannot modify SessionName while AutoSessionName is enabled");
  // A new component name changes the prefix and keeps the number, so S_1 becomes R_1.
  s.SetName("R");
  EXPECT_EQ(s.SessionName(), "R_1");

  auto t = std::make_unique<TVDRSession>(&owner2);
  t->SetName("T");
  t->SetAutoSessionName(true);
  EXPECT_EQ(t->SessionName(), "T_2");
  // This frees number 1 while t still holds 2, so u gets 1 and not 3.
  s.SetAutoSessionName(false);
  TVDRSession u(&owner3);
  u.SetName("U");
  u.SetAutoSessionName(true);
  EXPECT_EQ(u.SessionName(), "U_1") << "a number given back is taken again";

  // Another session beside an automatically named one is refused.
  EXPECT_EQ(database_error_of([&] { TVDRSession beside(&owner2); }),
            "Cannot add a session to the form or data-module while session 'T' has AutoSessionName enabled");
  // The automatically named session has to go first, or owner2 would refuse the two plain sessions
  // declared next.
  t.reset();
  TVDRSession first(&owner2), second(&owner2);
  second.SetName("Second");
  EXPECT_EQ(database_error_of([&] { second.SetAutoSessionName(true); }),
            "Second: Cannot enable AutoSessionName property with more than one session on a form or data-module");
}

TEST(SessionList, DatabaseComponentOfAnOwnerFollowsItsAutomaticSession) {
  int owner = 0;
  TVDRSession s(&owner);
  s.SetName("Modul");
  s.SetAutoSessionName(true);
  TVDRDatabase database(&owner);
  EXPECT_EQ(database.Session(), &s);
  EXPECT_EQ(database.SessionName(), "Modul_1");
  s.SetName("Form");
  EXPECT_EQ(database.SessionName(), "Form_1");
}

}  // namespace
