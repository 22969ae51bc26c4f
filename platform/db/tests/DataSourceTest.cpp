/*
 * Checks how a TDataSource passes its dataset's state and field changes on to its own events and
 * to the links attached to it, and how a detail dataset follows the key of its master. Control
 * runs both ways: the dataset notifies the source, while a link asks for an edit through the
 * source and hands over its pending text during Post. The datasets come already open from
 * dbtest::numbered.
 */
#include <gtest/gtest.h>

#include "platform/db/tests/Helpers.h"
#include "platform/db/tests/TestData.h"

namespace {

// An edit control's link: holds a text and writes it on UpdateData.
class edit_link : public TDataLink {
 public:
  std::string pending;
  int updates = 0;

 protected:
  void UpdateData() override {
    ++updates;
    // An empty text leaves the field alone but is still counted, so updates counts the requests,
    // not the writes.
    if (!pending.empty()) DataSet()->FieldByName("Name").SetAsString(pending);
  }
};

}  // namespace

TEST(DataSource, StateAndDataChangesReachTheSourceEvents) {
  auto ds = dbtest::numbered(3);
  TDataSource source;
  std::vector<TDataSetState> states;
  std::vector<std::string> changes;
  source.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
  source.OnDataChange = [&](TDataSource&, TField* f) {
    changes.push_back(f == nullptr ? "record" : f->FieldName());
  };
  // The handlers are already set and the dataset is open, so attaching it yields the first
  // dsBrowse in states.
  source.SetDataSet(ds.get());
  EXPECT_EQ(source.State(), dsBrowse);
  ds->Edit();
  ds->FieldByName("Name").SetAsString("X");
  ds->Post();
  ds->Close();
  EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsEdit, dsBrowse, dsInactive}));
  ASSERT_FALSE(changes.empty());
  EXPECT_NE(std::find(changes.begin(), changes.end(), "Name"), changes.end());

  source.SetEnabled(false);
  ds->Open();
  EXPECT_EQ(source.State(), dsInactive) << "a disabled source reports inactive";
  source.SetEnabled(true);
  EXPECT_EQ(source.State(), dsBrowse);
}

TEST(DataSource, AutoEditAndLinksWritingTheirValues) {
  auto ds = dbtest::numbered(2);
  TDataSource source;
  source.SetDataSet(ds.get());
  edit_link link;
  link.SetDataSource(&source);
  EXPECT_TRUE(link.Active());
  EXPECT_FALSE(link.Editing());

  source.SetAutoEdit(false);
  // Either switch alone must refuse the edit, so each is tried while the other would allow it.
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds->State(), dsBrowse);
  source.SetAutoEdit(true);
  link.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
  link.SetReadOnly(false);
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(ds->State(), dsEdit);

  // Post asks the links for their pending values first.
  link.pending = "aus dem Editor";
  ds->Post();
  EXPECT_EQ(link.updates, 1);
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "aus dem Editor");
  EXPECT_FALSE(link.Editing());
  EXPECT_THROW(ds->UpdateRecord(), EDatabaseError) << "only while editing";
}

TEST(DataSource, LinksGoInactiveWithTheirDataset) {
  TDataSource source;
  dbtest::counting_link link;
  link.SetDataSource(&source);
  {
    auto ds = dbtest::numbered(1);
    source.SetDataSet(ds.get());
    EXPECT_TRUE(link.Active());
  }
  // The source and link outlive the dataset, whose end must clear the source's pointer to it.
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source.DataSet(), nullptr);
}

TEST(MasterDetail, DetailFollowsAKeyEditedInTheMaster) {
  auto customers = dbtest::numbered(2);
  TVectorDataSet ords;
  ords.FieldDefs().Add("Nr", ftInteger);
  ords.FieldDefs().Add("KundeNr", ftInteger);
  ords.Open();
  TDataSource master;
  master.SetDataSet(customers.get());
  ords.SetMasterSource(&master);
  ords.SetMasterFields("Nr");
  ords.SetDetailFields("KundeNr");
  for (int i = 1; i <= 2; ++i) {
    ords.Append();
    ords.FieldByName("Nr").SetAsInteger(10 + i);
    // KundeNr is never set here: it comes from the master's current key, 1, so both rows belong to
    // customer 1.
    ords.Post();
  }
  EXPECT_EQ(ords.RecordCount(), 2);
  // A new master: the detail follows its key as soon as it is typed.
  customers->Append();
  EXPECT_EQ(ords.RecordCount(), 0);
  customers->FieldByName("Nr").SetAsInteger(1);
  EXPECT_EQ(ords.RecordCount(), 2);
  customers->FieldByName("Name").SetAsString("ohne Wirkung");
  EXPECT_EQ(ords.RecordCount(), 2);
  customers->FieldByName("Nr").SetAsInteger(3);
  EXPECT_EQ(ords.RecordCount(), 0);
  ords.Append();
  // The new detail row takes the 3 just typed, although the master record is not posted yet.
  EXPECT_EQ(ords.FieldByName("KundeNr").AsInteger(), 3);
  ords.Cancel();
  customers->Cancel();
  // Cancelling the append returns to the last customer, 2, who has no detail rows.
  EXPECT_EQ(customers->FieldByName("Nr").AsInteger(), 2);
  EXPECT_EQ(ords.RecordCount(), 0);
  customers->First();
  EXPECT_EQ(ords.RecordCount(), 2);
}
