/*
 * Pins down the order in which a dataset fires its events while records are inserted, edited,
 * posted, cancelled, deleted or scrolled, and what remains when a handler refuses or the store
 * fails. The tests are mostly tables: a case arms some handlers on a fresh dataset, runs one
 * operation, then compares the log, the state and the stored rows. FailWhen is the hook that makes
 * a named store operation throw, and the error events choose through their action argument whether
 * the operation fails, aborts or is tried again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DBConsts.h"
#include "platform/db/tests/TestData.h"

namespace {

using Log = std::vector<std::string>;

// Records every dataset event and the field events of Name.
void record(TVectorDataSet& ds, Log& log) {
  // Builds a handler that appends its own name to the log. The log is held by reference, so
  // handlers of one dataset write into one common sequence; the name is kept as a bare pointer,
  // which suits string literals only.
  const auto on = [&log](const char* name) {
    return [&log, name](TDataSet&) { log.emplace_back(name); };
  };
  ds.BeforeOpen = on("BeforeOpen");
  ds.AfterOpen = on("AfterOpen");
  ds.BeforeClose = on("BeforeClose");
  ds.AfterClose = on("AfterClose");
  ds.BeforeInsert = on("BeforeInsert");
  ds.AfterInsert = on("AfterInsert");
  ds.BeforeEdit = on("BeforeEdit");
  ds.AfterEdit = on("AfterEdit");
  ds.BeforePost = on("BeforePost");
  ds.AfterPost = on("AfterPost");
  ds.BeforeCancel = on("BeforeCancel");
  ds.AfterCancel = on("AfterCancel");
  ds.BeforeDelete = on("BeforeDelete");
  ds.AfterDelete = on("AfterDelete");
  ds.BeforeScroll = on("BeforeScroll");
  ds.AfterScroll = on("AfterScroll");
  ds.OnNewRecord = on("OnNewRecord");
  // These two handlers sit on the field object, not on the dataset, so the dataset has to be open
  // and have its fields before record is called.
  TField& name = ds.FieldByName("Name");
  name.OnValidate = [&log](TField&) { log.emplace_back("Validate"); };
  name.OnChange = [&log](TField&) { log.emplace_back("Change"); };
}

// One operation and the complete log it must leave. The logs are compared for equality, so an
// extra event fails a case just as a missing or misplaced one does.
struct event_case {
  const char* title;
  std::function<void(TVectorDataSet&)> act;
  Log expected;
  TDataSetState state_after;
};

TEST(DataSetEvents, OrderOfEditingOperations) {
  const std::vector<event_case> cases = {
      {"insert, set a field, post",
       [](TVectorDataSet& ds) {
         // Inserting leaves the current row, hence BeforeScroll before the new record is set up
         // and AfterScroll only after AfterInsert.
         ds.Insert();
         // Validate precedes Change, and both fire on the assignment itself, not at Post.
         ds.FieldByName("Name").SetAsString("Neu");
         ds.Post();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "Validate",
        "Change", "BeforePost", "AfterPost"},
       dsBrowse},
      {"append, cancel",
       [](TVectorDataSet& ds) {
         ds.Append();
         // Cancel drops the new record without a further pair of scroll events.
         ds.Cancel();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
        "BeforeCancel", "AfterCancel"},
       dsBrowse},
      {"edit, cancel",
       [](TVectorDataSet& ds) {
         ds.Edit();
         ds.Cancel();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"},
       dsBrowse},
      {"edit, set a field, post",
       [](TVectorDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Name").SetAsString("Anders");
         ds.Post();
       },
       {"BeforeEdit", "AfterEdit", "Validate", "Change", "BeforePost", "AfterPost"},
       dsBrowse},
      {"delete",
       [](TVectorDataSet& ds) { ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"},
       dsBrowse},
      {"moving with a pending change posts it first",
       [](TVectorDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Name").SetAsString("Anders");
         // The assignment marked the record as modified, so Next posts it before it scrolls. The
         // next case differs only in lacking the assignment, and there the same call cancels.
         ds.Next();
       },
       {"BeforeEdit", "AfterEdit", "Validate", "Change", "BeforePost", "AfterPost", "BeforeScroll",
        "AfterScroll"},
       dsBrowse},
      {"moving without a change cancels the edit",
       [](TVectorDataSet& ds) {
         ds.Edit();
         ds.Next();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"},
       dsBrowse},
      {"close and open",
       [](TVectorDataSet& ds) {
         ds.Close();
         // Opening ends with AfterScroll on the first record but has no BeforeScroll, since no
         // record was left.
         ds.Open();
       },
       {"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen", "AfterScroll"},
       dsBrowse},
  };
  for (const event_case& c : cases) {
    SCOPED_TRACE(c.title);
    auto ds = dbtest::numbered(3);
    Log log;
    // The dataset was opened before the handlers are attached, so its own opening does not appear
    // in the log.
    record(*ds, log);
    c.act(*ds);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(ds->State(), c.state_after);
  }
}

// A Post whose store fails a given number of times, with the answer OnPostError gives and how the
// call must end. The stored name tells whether the new value reached the store: K1 is the old one,
// Neu the new one.
struct post_error_case {
  const char* title;
  TDataAction action;
  int failing_stores;  // how often the store fails before it succeeds
  Log expected;
  bool throws_abort;
  bool throws_database_error;
  TDataSetState state_after;
  const char* stored_name;
};

TEST(DataSetEvents, FailedPostOffersTheErrorToOnPostError) {
  const std::vector<post_error_case> cases = {
      {"abort ends silently and keeps the edit", daAbort, 1,
       {"BeforePost", "PostError"}, true, false, dsEdit, "K1"},
      {"retry posts again", daRetry, 1,
       {"BeforePost", "PostError", "AfterPost"}, false, false, dsBrowse, "Neu"},
      {"retry as long as the store fails", daRetry, 3,
       {"BeforePost", "PostError", "PostError", "PostError", "AfterPost"}, false, false, dsBrowse,
       "Neu"},
      {"fail raises the error and keeps the edit", daFail, 1,
       {"BeforePost", "PostError"}, false, true, dsEdit, "K1"},
  };
  for (const post_error_case& c : cases) {
    SCOPED_TRACE(c.title);
    auto ds = dbtest::numbered(3);
    int failures = c.failing_stores;
    ds->FailWhen = [&failures](const std::string& op) {
      // The count drops only for posts, as the operation is tested first. With 3 the attempts see
      // 3, 2 and 1 and throw, and the fourth sees 0 and succeeds: three PostError entries, but a
      // single BeforePost, because a retry repeats the storing and not the event before it.
      if (op == "post" && failures-- > 0) throw EDatabaseError("Speichern fehlgeschlagen");
    };
    Log log;
    ds->BeforePost = [&log](TDataSet&) { log.emplace_back("BeforePost"); };
    ds->AfterPost = [&log](TDataSet&) { log.emplace_back("AfterPost"); };
    ds->OnPostError = [&log, &c](TDataSet&, EDatabaseError& e, TDataAction& action) {
      EXPECT_EQ(e.Message(), "Speichern fehlgeschlagen");
      // The action arrives as daFail, so a handler that leaves it alone lets the error through.
      EXPECT_EQ(action, daFail);
      log.emplace_back("PostError");
      action = c.action;
    };
    ds->Edit();
    ds->FieldByName("Name").SetAsString("Neu");
    bool aborted = false;
    bool database_error = false;
    try {
      ds->Post();
    } catch (const EAbort&) {
      aborted = true;
    } catch (const EDatabaseError&) {
      database_error = true;
    }
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(aborted, c.throws_abort);
    EXPECT_EQ(database_error, c.throws_database_error);
    EXPECT_EQ(ds->State(), c.state_after);
    // After abort or fail the edit is still open and holds Neu. It has to be dropped first, or the
    // name read below would be the pending value instead of the stored one.
    ds->Cancel();
    ds->First();
    EXPECT_EQ(ds->FieldByName("Name").AsString(), c.stored_name);
  }
}

TEST(DataSetEvents, PostErrorHandlerMayCancelTheEdit) {
  auto ds = dbtest::numbered(2);
  ds->FailWhen = [](const std::string& op) {
    if (op == "post") throw EDatabaseError("Sperre");
  };
  ds->OnPostError = [](TDataSet& d, EDatabaseError&, TDataAction& action) {
    // The handler ends the edit while Post is still running. Post must then leave the dataset in
    // dsBrowse and not fall back to dsEdit as it does after a plain abort. The store fails on each
    // post here, so daRetry would never come to an end.
    d.Cancel();
    action = daAbort;
  };
  ds->Edit();
  ds->FieldByName("Name").SetAsString("Neu");
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "K1");
}

TEST(DataSetEvents, EditAndDeleteErrorsReachTheirEvents) {
  struct error_case {
    const char* title;
    const char* failing;
    TDataAction action;
    std::function<void(TVectorDataSet&)> act;
    bool throws;
    size_t rows_after;
    TDataSetState state_after;
  };
  const std::vector<error_case> cases = {
      {"edit refused", "edit", daFail, [](TVectorDataSet& ds) { ds.Edit(); }, true, 3, dsBrowse},
      {"edit retried", "edit", daRetry, [](TVectorDataSet& ds) { ds.Edit(); }, false, 3, dsEdit},
      {"delete refused", "delete", daFail, [](TVectorDataSet& ds) { ds.Delete(); }, true, 3,
       dsBrowse},
      {"delete retried", "delete", daRetry, [](TVectorDataSet& ds) { ds.Delete(); }, false, 2,
       dsBrowse},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.title);
    auto ds = dbtest::numbered(3);
    int failures = 1;
    ds->FailWhen = [&](const std::string& op) {
      // Only the first attempt fails, so a retry succeeds and the handler is asked exactly once in
      // either kind of case.
      if (op == c.failing && failures-- > 0) throw EDatabaseError("gesperrt");
    };
    int offered = 0;
    const TDataSet::TDataSetErrorEvent handler = [&](TDataSet&, EDatabaseError&, TDataAction& a) {
      ++offered;
      a = c.action;
    };
    // Only the event belonging to the failing operation gets the handler; an error sent to the
    // other event would leave offered at 0.
    ds->OnEditError = std::string(c.failing) == "edit" ? handler : nullptr;
    ds->OnDeleteError = std::string(c.failing) == "delete" ? handler : nullptr;
    if (c.throws) {
      EXPECT_THROW(c.act(*ds), EDatabaseError);
    } else {
      c.act(*ds);
    }
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(ds->StoredRows(), c.rows_after);
    EXPECT_EQ(ds->State(), c.state_after);
  }
}

TEST(DataSetEvents, RefusedBeforeEventsChangeNothing) {
  struct refusal {
    const char* title;
    std::function<void(TVectorDataSet&)> arm;
    std::function<void(TVectorDataSet&)> act;
  };
  const std::vector<refusal> cases = {
      {"before insert", [](TVectorDataSet& ds) { ds.BeforeInsert = [](TDataSet&) { Abort(); }; },
       [](TVectorDataSet& ds) { ds.Insert(); }},
      {"before edit", [](TVectorDataSet& ds) { ds.BeforeEdit = [](TDataSet&) { Abort(); }; },
       [](TVectorDataSet& ds) { ds.Edit(); }},
      {"before delete", [](TVectorDataSet& ds) { ds.BeforeDelete = [](TDataSet&) { Abort(); }; },
       [](TVectorDataSet& ds) { ds.Delete(); }},
      {"new record", [](TVectorDataSet& ds) { ds.OnNewRecord = [](TDataSet&) { Abort(); }; },
       [](TVectorDataSet& ds) { ds.Insert(); }},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.title);
    auto ds = dbtest::numbered(3);
    // Moves off the first row, so that a refused operation that loses its position shows up as a
    // number other than 2.
    ds->Next();
    c.arm(*ds);
    // Abort raises EAbort, which must reach the caller. In the new record case the refusal comes
    // late, after BeforeInsert and BeforeScroll, so the begun insert has to be undone to get back
    // to row 2.
    EXPECT_THROW(c.act(*ds), EAbort);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->StoredRows(), 3u);
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 2);
    EXPECT_EQ(ds->RecordCount(), 3);
  }
}

}  // namespace

// A handler may finish the record that Append has just begun. AfterPost is then logged from within
// AfterInsert, and the outer Append goes on to AfterScroll without putting the dataset back into
// an insert state.
TEST(DataSetEvents, RecordPostedInsideAfterInsert) {
  auto ds = dbtest::numbered(2);
  Log log;
  ds->AfterInsert = [&log](TDataSet& d) {
    log.emplace_back("AfterInsert");
    d.FieldByName("Nr").SetAsInteger(3);
    d.Post();
  };
  ds->AfterPost = [&log](TDataSet&) { log.emplace_back("AfterPost"); };
  ds->AfterScroll = [&log](TDataSet&) { log.emplace_back("AfterScroll"); };
  ds->Append();
  EXPECT_EQ(log, (Log{"AfterInsert", "AfterPost", "AfterScroll"}));
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->StoredRows(), 3u);
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 3);
  // A further edit must hit the row just posted; the walk then shows that the row exists once and
  // in its place.
  ds->Edit();
  ds->FieldByName("Name").SetAsString("erste Position");
  ds->Post();
  EXPECT_EQ(dbtest::walk(*ds), (std::vector<int>{1, 2, 3}));
}

// OnDeleteEnded closes a delete once, with true if the row is gone and false if it stayed, even
// when BeforeDelete itself refused. A retried delete still ends only once.
TEST(DataSetEvents, EveryDeleteThatBeganEndsOnceWithTheRowsFate) {
  struct ending_case {
    const char* title;
    std::function<void(TVectorDataSet&)> arm;
    Log expected;
    size_t rows_after;
  };
  const auto fail_delete = [](TVectorDataSet& ds, int times, TDataAction action) {
    // The counter is shared because the handler outlives this call and may be copied; copies must
    // count down together. With 2 and daRetry two attempts fail and the third deletes the row.
    auto left = std::make_shared<int>(times);
    ds.FailWhen = [left](const std::string& op) {
      if (op == "delete" && (*left)-- > 0) throw EDatabaseError("gesperrt");
    };
    ds.OnDeleteError = [action](TDataSet&, EDatabaseError&, TDataAction& a) { a = action; };
  };
  const std::vector<ending_case> cases = {
      {"deleted", [](TVectorDataSet&) {}, {"BeforeDelete", "ended 1", "AfterDelete"}, 2},
      {"refused before", [](TVectorDataSet& ds) { ds.BeforeDelete = [](TDataSet&) { Abort(); }; },
       {"ended 0"}, 3},
      {"scroll aborted", [](TVectorDataSet& ds) { ds.BeforeScroll = [](TDataSet&) { Abort(); }; },
       {"BeforeDelete", "ended 0"}, 3},
      {"delete failed", [&](TVectorDataSet& ds) { fail_delete(ds, 1, daFail); }, {"BeforeDelete", "ended 0"}, 3},
      {"delete aborted", [&](TVectorDataSet& ds) { fail_delete(ds, 1, daAbort); }, {"BeforeDelete", "ended 0"}, 3},
      {"delete retried", [&](TVectorDataSet& ds) { fail_delete(ds, 2, daRetry); },
       {"BeforeDelete", "ended 1", "AfterDelete"}, 2},
  };
  for (const ending_case& c : cases) {
    SCOPED_TRACE(c.title);
    auto ds = dbtest::numbered(3);
    Log log;
    ds->BeforeDelete = [&log](TDataSet&) { log.emplace_back("BeforeDelete"); };
    ds->AfterDelete = [&log](TDataSet&) { log.emplace_back("AfterDelete"); };
    ds->OnDeleteEnded = [&log](TDataSet&, bool deleted) { log.push_back("ended " + std::to_string(deleted)); };
    // Arming comes after the logging handlers, so a case can replace one of them. That is why the
    // log of the refused case has no BeforeDelete.
    c.arm(*ds);
    if (c.rows_after == 3) {
      // Three rows left means the delete did not happen, and the caller must hear of it. The
      // exception type differs between cases, EAbort or EDatabaseError, so any is accepted.
      EXPECT_ANY_THROW(ds->Delete());
    } else {
      ds->Delete();
    }
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(ds->StoredRows(), c.rows_after);
  }
  // An inserted record is cancelled, not deleted: nothing began.
  auto ds = dbtest::numbered(1);
  int ended = 0;
  ds->OnDeleteEnded = [&ended](TDataSet&, bool) { ++ended; };
  ds->Append();
  ds->Delete();
  EXPECT_EQ(ended, 0);
}
