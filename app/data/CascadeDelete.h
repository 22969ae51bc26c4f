#pragma once
// A row deleted with its dependent rows goes in one transaction: the
// BeforeDelete handler deletes the dependents, and the dataset deletes the
// row itself only after that handler returned. The transaction the handler
// begins therefore stays open until the row's Delete has ended, through the
// dataset's OnDeleteEnded: committed once the row is gone, rolled back when
// the Delete throws (the handler itself, an abort from BeforeScroll, the
// row's own delete failing, the work that follows the row inside the
// transaction). A database already in a transaction is left to its owner,
// so cascades inside cascades join the outermost.

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TVDRDatabase;

namespace data {

class write_transaction;

class cascade_deletes {
 public:
  cascade_deletes();
  ~cascade_deletes();
  cascade_deletes(const cascade_deletes&) = delete;
  cascade_deletes& operator=(const cascade_deletes&) = delete;

  // Wraps the table's BeforeDelete as it is set now (call it after
  // installing that) and takes its OnDeleteEnded.
  void attach(TDataSet& table);

  // From the BeforeDelete handler of an attached table: begins (or joins)
  // the transaction that ends with the row's Delete. after_commit runs once
  // the row is gone and the transaction committed.
  void begin(TVDRDatabase* database, std::function<void()> after_commit = {});
  // From the same handler, after begin: work that needs the row gone yet
  // belongs to its transaction (what is left renumbered, say). It runs as
  // soon as the row's own delete went through; when it fails, the row
  // comes back with everything else, the table shows it again and the
  // Delete throws.
  void once_gone(std::function<void()> work);

 private:
  struct pending {
    const TDataSet* table;
    std::unique_ptr<write_transaction> transaction;
    std::function<void()> after_commit;
    std::function<void()> once_gone;
  };

  pending& current(const char* caller);
  void end(TDataSet& table, bool deleted);

  // Deletes nest strictly (a delete inside a handler ends before the
  // handler returns), so the innermost Delete in progress is the last.
  std::vector<pending> pending_;
};

}  // namespace data
