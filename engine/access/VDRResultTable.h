#pragma once
// One statement's result as a table of the temporary database, made and
// filled on an engine cursor of its own. No table component is opened on
// it: the query shows the cursor, and the table goes with the cursor when
// this object is freed (or when the temporary database is closed), without
// a lookup of its name. A result with BLOB columns is not made here: its
// values are copied through the BLOB streams of a table component.

#include <memory>
#include <string>

#include "engine/access/VDRDataSet.h"

class TVDRAO;
class TVDRCursor;
class TVDRLocalCursor;

class TVDRResultTable final : public TVDRDataSet {
 public:
  // The table has the result's shown columns under their shown names, made
  // unique; it is empty and open.
  TVDRResultTable(const std::string& SessionName, const TVDRAO& Result);
  ~TVDRResultTable() override;

  // Appends every row of the result from its first.
  void Fill(TVDRAO& Result);
  // The table's cursor; it belongs to this object.
  TVDRCursor& Rows() const;

 protected:
  void Disconnect() override { Drop(); }

 private:
  void Drop() noexcept;

  std::unique_ptr<TVDRLocalCursor> FRows;
};
