#pragma once
// The table "SS" of window positions and sizes in the workstation database,
// reached without the engine's headers so that window code can use it.

#include <memory>
#include <optional>
#include <string>

class TVDRTable;

namespace data {

struct window_geometry {
  int left = 0, top = 0, width = 0, height = 0;
};

class geometry_table {
 public:
  geometry_table();
  ~geometry_table();
  geometry_table(const geometry_table&) = delete;
  geometry_table& operator=(const geometry_table&) = delete;

  // Binds the table to the database, creates it when missing, opens it.
  void open(const std::string& database, bool in_memory);
  void close();
  // By the form name's first 8 characters, the width of the key.
  std::optional<window_geometry> find(const std::string& form);
  void store(const std::string& form, const window_geometry& geometry);
  TVDRTable& table() { return *table_; }

 private:
  std::unique_ptr<TVDRTable> table_;
};

}  // namespace data
