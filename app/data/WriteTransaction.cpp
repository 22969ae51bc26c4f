#include "app/data/WriteTransaction.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/data/Datenbank.h"
#include "engine/access/VDRDataSet.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "platform/db/Field.h"
#include "platform/rtl/Strings.h"

namespace data {

namespace {

// Transactions begun by a write_transaction whose scope has not ended.
int owned_transactions = 0;

constexpr int memory_mode = 1;
constexpr char memory_database[] = "MEMORY";

// A field's stored value; BLOBs by their bytes, as their handles do not
// outlive the record.
struct stored_value {
  bool null = true;
  bool blob = false;
  TVariant value;
  std::string bytes;
};

using stored_record = std::vector<stored_value>;

stored_record read_record(const TDataSet& table) {
  stored_record record;
  const TFields& fields = table.Fields();
  record.reserve(static_cast<size_t>(fields.Count()));
  for (int i = 0; i < fields.Count(); ++i) {
    const TField& field = fields[i];
    stored_value value;
    value.null = field.IsNull();
    value.blob = field.IsBlob();
    if (value.null) {
    } else if (value.blob) {
      value.bytes = field.AsString();
    } else {
      value.value = field.Value();
    }
    record.push_back(std::move(value));
  }
  return record;
}

void write_record(TDataSet& table, const stored_record& record) {
  const TFields& fields = table.Fields();
  for (int i = 0; i < fields.Count() && i < static_cast<int>(record.size()); ++i) {
    TField& field = fields[i];
    const stored_value& value = record[static_cast<size_t>(i)];
    if (value.null) {
      field.Clear();
    } else if (value.blob) {
      field.SetAsString(value.bytes);
    } else {
      field.SetValue(value.value);
    }
  }
}

}  // namespace

// The undo record of one memory-mode write_transaction: every row a table
// of the in-memory database wrote on this thread while it was installed,
// with the values it had before, read through a table of its own so that
// the business tables' event handlers play no part.
class memory_undo final : public vdr::record_change_observer {
 public:
  memory_undo() { vdr::set_record_change_observer(this); }
  ~memory_undo() override { vdr::set_record_change_observer(nullptr); }
  memory_undo(const memory_undo&) = delete;
  memory_undo& operator=(const memory_undo&) = delete;

  // Wanted around a routine on database (null: the company's, which is
  // the in-memory one in memory mode) unless an outer routine keeps one.
  static bool wanted(const TVDRDatabase* database) {
    const bool in_memory =
        database == nullptr ? Datenbankmodus == memory_mode : SameText(database->DatabaseName(), memory_database);
    return in_memory && vdr::current_record_change_observer() == nullptr;
  }

  void before_change(TVDRDataSet& dataset, const TBookmark& bookmark) override {
    const TVDRTable* table = memory_table(dataset);
    if (table == nullptr) return;
    TVDRTable& own = own_table(table->TableName());
    own.GotoBookmark(bookmark);
    before_ = read_record(own);
  }

  void after_change(TVDRDataSet& dataset, const TBookmark& bookmark, change what) override {
    const TVDRTable* table = memory_table(dataset);
    if (table == nullptr) return;
    entry done{key(table->TableName()), bookmark, what, {}};
    if (what != change::inserted) done.before = std::move(before_);
    entries_.push_back(std::move(done));
  }

  // Puts every row back as it was, the latest change first. A row that
  // cannot be put back does not keep the others from it.
  void undo() {
    vdr::set_record_change_observer(nullptr);
    // A row put back after its deletion gets a new address; the earlier
    // changes of that row name the old one.
    std::map<std::pair<std::string, TBookmark>, TBookmark> moved;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      try {
        TVDRTable& own = own_table(it->table);
        const auto found = moved.find({it->table, it->bookmark});
        const TBookmark& at = found != moved.end() ? found->second : it->bookmark;
        switch (it->what) {
          case change::inserted:
            own.GotoBookmark(at);
            own.Delete();
            break;
          case change::updated:
            own.GotoBookmark(at);
            own.Edit();
            write_record(own, it->before);
            own.Post();
            break;
          case change::deleted:
            own.Append();
            write_record(own, it->before);
            own.Post();
            moved[{it->table, it->bookmark}] = own.GetBookmark();
            break;
        }
      } catch (...) {
        // The failure that ended the scope is the one the caller sees.
      }
    }
    entries_.clear();
  }

 private:
  struct entry {
    std::string table;
    TBookmark bookmark;
    change what;
    stored_record before;
  };

  static std::string key(const std::string& table_name) { return LowerCase(table_name); }

  static const TVDRTable* memory_table(const TVDRDataSet& dataset) {
    const auto* table = dynamic_cast<const TVDRTable*>(&dataset);
    return table != nullptr && SameText(dataset.DatabaseName(), memory_database) ? table : nullptr;
  }

  TVDRTable& own_table(const std::string& table_name) {
    std::unique_ptr<TVDRTable>& own = tables_[key(table_name)];
    if (!own) {
      own = std::make_unique<TVDRTable>();
      own->SetDatabaseName(memory_database);
      own->SetTableName(table_name);
      own->Open();
    }
    return *own;
  }

  std::map<std::string, std::unique_ptr<TVDRTable>> tables_;
  std::vector<entry> entries_;
  stored_record before_;
};

write_transaction::write_transaction(TVDRDatabase* database) {
  if (memory_undo::wanted(database)) undo_ = std::make_unique<memory_undo>();
  if (database == nullptr || database->InTransaction()) return;
  database->StartTransaction();
  database_ = database;
  ++owned_transactions;
}

write_transaction::~write_transaction() {
  if (undo_) undo_->undo();
  if (!database_) return;
  --owned_transactions;
  try {
    database_->Rollback();
  } catch (...) {
    // The failure that ended the scope is the one the caller sees.
  }
}

void write_transaction::commit() {
  undo_.reset();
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
