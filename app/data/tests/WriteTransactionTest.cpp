// In memory mode the engine keeps every record change at once: a write
// transaction that ends without commit puts back what its routine wrote,
// BLOB values included, and one that commits keeps it. write_back_changes
// puts the session into the company file while it goes on in memory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/DurableWrite.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Exceptions.h"

namespace {

using data::testing::company_fixture;

constexpr int memory_mode = 1;

void add_party(TVDRTable& kk, int nr, const std::string& name, const std::string& notes) {
  kk.Append();
  kk.FieldByName("Nr").SetAsInteger(nr);
  kk.FieldByName("Art").SetAsInteger(1);
  kk.FieldByName("Name1").SetAsString(name);
  kk.FieldByName("Notizen").SetAsString(notes);
  kk.Post();
}

void change_party(TVDRTable& kk, int nr, const std::string& name, const std::string& notes) {
  ASSERT_TRUE(kk.FindKey({TVariant(nr), TVariant(1)}));
  kk.Edit();
  kk.FieldByName("Name1").SetAsString(name);
  kk.FieldByName("Notizen").SetAsString(notes);
  kk.Post();
}

void delete_party(TVDRTable& kk, int nr) {
  ASSERT_TRUE(kk.FindKey({TVariant(nr), TVariant(1)}));
  kk.Delete();
}

// The parties with their notes, in key order.
std::string parties() {
  std::string out;
  const auto query = data::company_query("SELECT nr, name1, notizen FROM kk ORDER BY nr");
  for (query->Open(); !query->Eof(); query->Next())
    out += query->Fields()[0].AsString() + "|" + query->Fields()[1].AsString() + "|" +
           query->Fields()[2].AsString() + "\n";
  return out;
}

class MemoryWriteTransaction : public ::testing::Test {
 protected:
  MemoryWriteTransaction() {
    add_party(kk(), 1, "Erste", "alte Notiz eins");
    add_party(kk(), 2, "Zweite", std::string(5000, 'x'));
    add_party(kk(), 4, "Vierte", "");
  }
  TVDRTable& kk() { return company_.c1().KK; }

  // Inserts, updates (notes too), deletes, and changes a row more than
  // once, deleting it at last: the undo must find it at each step.
  void write_everything() {
    change_party(kk(), 1, "Erste neu", "neue Notiz");
    delete_party(kk(), 2);
    add_party(kk(), 3, "Dritte", "Notiz drei");
    change_party(kk(), 3, "Dritte neu", "");
    change_party(kk(), 4, "Vierte neu", "Notiz vier");
    delete_party(kk(), 4);
    add_party(kk(), 4, "Vierte anders", "wieder da");
    delete_party(kk(), 1);
  }

  company_fixture company_{{.datenbankmodus = memory_mode}};
};

TEST_F(MemoryWriteTransaction, AFailedRoutinePutsBackEveryRowItWrote) {
  const std::string before = parties();
  try {
    data::write_transaction transaction(company_.c1().transaction_database());
    write_everything();
    throw Exception("Datenträger voll");
  } catch (const Exception&) {
  }
  EXPECT_EQ(parties(), before);
  company_.reopen();
  EXPECT_EQ(parties(), before);
}

TEST_F(MemoryWriteTransaction, ACommittedRoutineKeepsItsRowsAndAnInnerScopeLeavesThemToTheOuter) {
  const std::string before = parties();
  {
    data::write_transaction transaction(company_.c1().transaction_database());
    {
      data::write_transaction inner(company_.c1().transaction_database());
      write_everything();
    }
    transaction.commit();
  }
  EXPECT_EQ(parties(), "3|Dritte neu|\n4|Vierte anders|wieder da\n");
  EXPECT_NE(parties(), before);
}

TEST_F(MemoryWriteTransaction, AFailedRoutineTakesBackOnlyItsOwnRows) {
  change_party(kk(), 1, "Erste ohne Routine", "vorher");
  const std::string before = parties();
  try {
    data::write_transaction transaction(company_.c1().transaction_database());
    change_party(kk(), 2, "Zweite neu", "");
    throw Exception("Datenträger voll");
  } catch (const Exception&) {
  }
  EXPECT_EQ(parties(), before);
  // Once the routine has ended, the engine keeps changes as before.
  change_party(kk(), 2, "Zweite danach", "");
  EXPECT_NE(parties().find("2|Zweite danach|"), std::string::npos);
}

// The engine's INSERT, UPDATE and DELETE statements write through table
// datasets as well: the undo record holds their rows.
TEST_F(MemoryWriteTransaction, RowsOfSqlStatementsArePutBackToo) {
  const std::string before = parties();
  try {
    data::write_transaction transaction(company_.c1().transaction_database());
    data::company_query("INSERT INTO kk (nr, art, name1) VALUES (5, 1, 'Fuenfte')")->ExecSQL();
    data::company_query("UPDATE kk SET name1='Alle', notizen='' WHERE (art=1)")->ExecSQL();
    data::company_query("DELETE FROM kk WHERE (nr=2)")->ExecSQL();
    ASSERT_EQ(parties(), "1|Alle|\n4|Alle|\n5|Alle|\n");
    throw Exception("Datenträger voll");
  } catch (const Exception&) {
  }
  EXPECT_EQ(parties(), before);
}

// What the session holds reaches the company file at once, and the
// session goes on in memory; a kill then finds it in the file.
TEST_F(MemoryWriteTransaction, WriteBackChangesPutsTheSessionIntoTheCompanyFileAndKeepsWorking) {
  const std::filesystem::path file = std::filesystem::path(company_.c1().getaliaspath()) / "zr45v2.vdr";
  const auto names_in_file = [&file] {
    const std::filesystem::path copy = file.string() + ".pruefung";
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    TVDRDatabase database;
    database.SetDatabaseName("PRUEFUNG");
    database.SetDatabaseFileName(copy.string());
    database.Open();
    TVDRQuery query;
    query.SetDatabaseName("PRUEFUNG");
    query.SQL().SetText("SELECT name1 FROM kk ORDER BY nr");
    std::string names;
    for (query.Open(); !query.Eof(); query.Next()) names += query.Fields()[0].AsString() + ";";
    query.Close();
    database.Close();
    database.DeleteDatabase();
    return names;
  };
  data::write_back_changes(company_.c1());
  EXPECT_EQ(names_in_file(), "Erste;Zweite;Vierte;");
  change_party(kk(), 1, "Erste neu", "");
  EXPECT_EQ(names_in_file(), "Erste;Zweite;Vierte;");
  data::write_back_changes(company_.c1());
  EXPECT_EQ(names_in_file(), "Erste neu;Zweite;Vierte;");
  // A file that cannot be written stays as it was, and says so; the
  // routine it ends is undone in memory too.
  std::filesystem::create_directories(file.string() + ".schreiben/belegt");
  const std::string before = parties();
  EXPECT_THROW(
      {
        data::write_transaction transaction(company_.c1().transaction_database());
        change_party(kk(), 2, "Zweite neu", "");
        data::write_back_changes(company_.c1());
        transaction.commit();
      },
      EWriteError);
  EXPECT_EQ(parties(), before);
  EXPECT_EQ(names_in_file(), "Erste neu;Zweite;Vierte;");
  std::filesystem::remove_all(file.string() + ".schreiben");
  change_party(kk(), 2, "Zweite neu", "");
  company_.reopen();
  EXPECT_EQ(parties(), "1|Erste neu|\n2|Zweite neu|\n4|Vierte|\n");
  // Tables as the opening copied them are in the file already: with
  // nothing changed the file is not written at all.
  const auto identity = [&file] {
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0);
    return info.st_ino;
  };
  const auto opened = identity();
  data::write_back_changes(company_.c1());
  EXPECT_EQ(identity(), opened);
  change_party(kk(), 4, "Vierte neu", "");
  data::write_back_changes(company_.c1());
  EXPECT_NE(identity(), opened);
  EXPECT_EQ(names_in_file(), "Erste neu;Zweite neu;Vierte neu;");
}

}  // namespace
