/*
 * Ties the transaction of a cascading delete to the dataset's own delete events. The hook
 * installed by attach pushes an entry onto pending_ before it calls the table's earlier handler,
 * begin and once_gone fill in the top entry from inside that handler, and OnDeleteEnded pops it to
 * commit or roll back. Both hooks capture this, so the object has to outlive the deletes of its
 * attached tables.
 */
#include "app/data/CascadeDelete.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "app/data/WriteTransaction.h"
#include "platform/db/DB.h"

namespace data {

cascade_deletes::cascade_deletes() = default;
cascade_deletes::~cascade_deletes() = default;

void cascade_deletes::attach(TDataSet& table) {
  table.BeforeDelete = [this, handler = std::move(table.BeforeDelete)](TDataSet& d) {
    pending_.push_back(pending{&d, nullptr, {}, {}});
    if (handler) handler(d);
  };
  table.OnDeleteEnded = [this](TDataSet& d, bool deleted) { end(d, deleted); };
}

cascade_deletes::pending& cascade_deletes::current(const char* caller) {
  if (pending_.empty()) throw std::logic_error(std::string(caller) + " outside an attached BeforeDelete");
  return pending_.back();
}

void cascade_deletes::begin(TVDRDatabase* database, std::function<void()> after_commit) {
  pending& delete_in_progress = current("cascade_deletes::begin");
  // A second begin within one Delete keeps the first transaction but replaces after_commit.
  if (!delete_in_progress.transaction)
    delete_in_progress.transaction = std::make_unique<write_transaction>(database);
  delete_in_progress.after_commit = std::move(after_commit);
}

void cascade_deletes::once_gone(std::function<void()> work) {
  pending& delete_in_progress = current("cascade_deletes::once_gone");
  if (!delete_in_progress.transaction) throw std::logic_error("cascade_deletes::once_gone before begin");
  delete_in_progress.once_gone = std::move(work);
}

// Taking the Delete off the stack ends its transaction unless committed.
void cascade_deletes::end(TDataSet& table, bool deleted) {
  if (pending_.empty() || pending_.back().table != &table) return;
  // Popped before the callbacks run, so an exception below leaves no stale entry.
  pending done = std::move(pending_.back());
  pending_.pop_back();
  if (!deleted) return;
  try {
    if (done.once_gone) done.once_gone();
    if (done.transaction) done.transaction->commit();
  } catch (...) {
    // Rolled back before the Refresh, so that the reread finds the row again.
    done.transaction.reset();
    // The dataset dropped the row from its view already.
    try {
      table.Refresh();
    } catch (...) {
    }
    throw;
  }
  if (done.after_commit) done.after_commit();
}

}  // namespace data
