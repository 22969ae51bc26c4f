#include "app/data/WriteTransaction.h"

#include "engine/access/VDRDatabase.h"

namespace data {

write_transaction::write_transaction(TVDRDatabase* database) {
  if (!database || database->InTransaction()) return;
  database->StartTransaction();
  database_ = database;
}

write_transaction::~write_transaction() {
  if (!database_) return;
  try {
    database_->Rollback();
  } catch (...) {
    // The failure that ended the scope is the one the caller sees.
  }
}

void write_transaction::commit() {
  if (!database_) return;
  TVDRDatabase* database = database_;
  database_ = nullptr;
  database->Commit();
}

}  // namespace data
