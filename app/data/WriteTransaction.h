#pragma once
// One transaction around an operation that writes several rows: committed
// by commit(), rolled back when the scope ends without it. A database that
// is already in a transaction is left to its owner.
//
// In memory mode there is no database to roll back (the in-memory engine
// keeps every record change at once), so the outermost write_transaction
// keeps an undo record of each row its thread's tables write and puts the
// rows back as they were when the scope ends without commit().

#include <memory>

class TVDRDatabase;

namespace data {

class memory_undo;

class write_transaction {
 public:
  explicit write_transaction(TVDRDatabase* database);
  ~write_transaction();
  write_transaction(const write_transaction&) = delete;
  write_transaction& operator=(const write_transaction&) = delete;

  void commit();

 private:
  TVDRDatabase* database_ = nullptr;
  std::unique_ptr<memory_undo> undo_;
};

// Rolls back a transaction of database that no write_transaction owns: one
// a failed handler left open. A transaction a routine still owns (it waits
// in a dialog further up) stays for that routine to end.
void roll_back_abandoned(TVDRDatabase* database);

}  // namespace data
