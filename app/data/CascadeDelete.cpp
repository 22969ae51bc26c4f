#include "app/data/CascadeDelete.h"

#include <stdexcept>
#include <utility>

#include "app/data/WriteTransaction.h"
#include "platform/db/DB.h"

namespace data {

cascade_deletes::cascade_deletes() = default;
cascade_deletes::~cascade_deletes() = default;

void cascade_deletes::attach(TDataSet& table) {
  table.BeforeDelete = [this, handler = std::move(table.BeforeDelete)](TDataSet& d) {
    pending_.push_back(pending{&d, nullptr, {}});
    if (handler) handler(d);
  };
  table.OnDeleteEnded = [this](TDataSet& d, bool deleted) { end(d, deleted); };
}

void cascade_deletes::begin(TVDRDatabase* database, std::function<void()> after_commit) {
  if (pending_.empty()) throw std::logic_error("cascade_deletes::begin outside an attached BeforeDelete");
  pending& current = pending_.back();
  if (!current.transaction) current.transaction = std::make_unique<write_transaction>(database);
  current.after_commit = std::move(after_commit);
}

// Taking the Delete off the stack ends its transaction unless committed.
void cascade_deletes::end(const TDataSet& table, bool deleted) {
  if (pending_.empty() || pending_.back().table != &table) return;
  pending done = std::move(pending_.back());
  pending_.pop_back();
  if (!deleted) return;
  if (done.transaction) done.transaction->commit();
  if (done.after_commit) done.after_commit();
}

}  // namespace data
