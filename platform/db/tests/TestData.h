#pragma once
// Small datasets the tests share.

#include <memory>
#include <string>
#include <vector>

#include "platform/db/FieldTypes.h"
#include "platform/db/testing/VectorDataSet.h"

namespace dbtest {

// A customer-like table: Nr integer, Name string(20), Betrag float,
// Datum date; filled with the given rows (Nr, Name, Betrag).
struct customer_row {
  int nr;
  std::string name;
  double betrag;
};

inline void define_customers(TVectorDataSet& ds) {
  ds.FieldDefs().Add("Nr", ftInteger);
  ds.FieldDefs().Add("Name", ftString, 20);
  ds.FieldDefs().Add("Betrag", ftFloat);
  ds.FieldDefs().Add("Datum", ftDate);
}

inline void fill(TVectorDataSet& ds, const std::vector<customer_row>& rows) {
  for (const customer_row& r : rows) {
    ds.Append();
    ds.FieldByName("Nr").SetAsInteger(r.nr);
    ds.FieldByName("Name").SetAsString(r.name);
    ds.FieldByName("Betrag").SetAsFloat(r.betrag);
    ds.Post();
  }
}

// Open dataset with rows 1..count named "K<n>".
inline std::unique_ptr<TVectorDataSet> numbered(int count) {
  auto ds = std::make_unique<TVectorDataSet>();
  ds->SetName("Kunden");
  define_customers(*ds);
  ds->Open();
  for (int i = 1; i <= count; ++i) {
    ds->Append();
    ds->FieldByName("Nr").SetAsInteger(i);
    ds->FieldByName("Name").SetAsString("K" + std::to_string(i));
    ds->Post();
  }
  ds->First();
  return ds;
}

// Nr of every record from the first to the end.
inline std::vector<int> walk(TDataSet& ds) {
  std::vector<int> out;
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName("Nr").AsInteger());
    ds.Next();
  }
  return out;
}

}  // namespace dbtest
