#pragma once
// One transaction around an operation that writes several rows: committed
// by commit(), rolled back when the scope ends without it. A database that
// is already in a transaction is left to its owner.

class TVDRDatabase;

namespace data {

class write_transaction {
 public:
  explicit write_transaction(TVDRDatabase* database);
  ~write_transaction();
  write_transaction(const write_transaction&) = delete;
  write_transaction& operator=(const write_transaction&) = delete;

  void commit();

 private:
  TVDRDatabase* database_ = nullptr;
};

// Rolls back a transaction of database that no write_transaction owns: one
// a failed handler left open. A transaction a routine still owns (it waits
// in a dialog further up) stays for that routine to end.
void roll_back_abandoned(TVDRDatabase* database);

}  // namespace data
