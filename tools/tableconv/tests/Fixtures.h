#pragma once
// What the tool's tests share: a folder with a data folder, Paradox tables
// written through pxlib, the tool run on a command line, and reading the
// engine tables it wrote.

#include "platform/paradox/Pxlib.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "platform/paradox/testing/PxFixture.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/UiTest.h"
#include "tools/tableconv/Program.h"
#include "tools/tableconv/uMain.h"

namespace tableconv_test {

namespace fs = std::filesystem;
using paradox::testing::Cell;
using paradox::testing::Column;
using paradox::testing::Rows;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names of the files in a folder, without the engine's journal beside a
// database file.
inline std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.find(".vdr-") == std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ToolTest : public ui::test::FormTest {
 protected:
  ToolTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / ("zr_tableconv_" + std::string(info->test_suite_name()) + "_" +
                                         info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    tables_ = root_ / "alt";
    data_ = root_ / "daten";
    database_ = tables_ / "zr45v2.vdr";
    fs::create_directories(tables_);
    fs::create_directories(data_);
  }
  ~ToolTest() override {
    form_.reset();
    fs::remove_all(root_);
  }

  // Starts the tool as the command line does and lets it run.
  TfMain& run(std::vector<std::string> args) {
    form_.reset();
    args.insert(args.begin(), "--data=" + data_.string());
    form_ = tableconv::open_main_form(args, root_);
    ui::test::settle();
    return *form_;
  }

  // The rows of an engine table, each value as text, in the table's order.
  std::vector<std::vector<std::string>> engine_rows(const fs::path& database, const std::string& table,
                                                    const std::string& order = "") {
    TVDRDatabase db;
    db.SetDatabaseName("Pruefung");
    db.SetDatabaseFileName(database.string());
    db.Open();
    TVDRTable t;
    t.SetDatabaseName("Pruefung");
    t.SetTableName(table);
    if (!order.empty()) t.SetIndexFieldNames(order);
    t.Open();
    std::vector<std::vector<std::string>> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < t.FieldCount(); ++i) row.push_back(t.Fields()[i].IsNull() ? "<null>" : t.Fields()[i].AsString());
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<std::string> engine_tables(const fs::path& database) {
    TVDRDatabase db;
    db.SetDatabaseName("Pruefung");
    db.SetDatabaseFileName(database.string());
    TStringList list;
    db.GetTablesList(list);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
    std::sort(names.begin(), names.end());
    return names;
  }

  // A small keyed table of n rows: Nr 1..n and a name.
  void keyed_table(const std::string& file, int n) {
    Rows rows;
    for (long i = 1; i <= n; ++i) rows.push_back({i, std::string("Zeile ") + std::to_string(i)});
    paradox::testing::write_table(tables_ / file, {{"Nr", pxfLong, 4}, {"Name", pxfAlpha, 20}}, rows, 1252, 1);
  }

  fs::path root_;
  fs::path tables_;
  fs::path data_;
  fs::path database_;
  std::unique_ptr<TfMain> form_;
};

}  // namespace tableconv_test
