#include "app/data/WriteTransaction.h"

#include "engine/access/VDRDatabase.h"

namespace data {

namespace {

// Transactions begun by a write_transaction whose scope has not ended.
int owned_transactions = 0;

}  // namespace

write_transaction::write_transaction(TVDRDatabase* database) {
  if (!database || database->InTransaction()) return;
  database->StartTransaction();
  database_ = database;
  ++owned_transactions;
}

write_transaction::~write_transaction() {
  if (!database_) return;
  --owned_transactions;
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
  --owned_transactions;
  database->Commit();
}

void roll_back_abandoned(TVDRDatabase* database) {
  if (database == nullptr || owned_transactions > 0 || !database->InTransaction()) return;
  database->Rollback();
}

}  // namespace data
