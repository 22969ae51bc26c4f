// The session's own call: a company fetch whose user folder still holds
// Paradox tables runs the built tool beside the program, quietly, and the
// database it wrote opens with the converted rows.

#include <cstdlib>

#include "app/session/tests/SessionTestSupport.h"
#include "platform/paradox/ParadoxFolder.h"
#include "tools/tableconv/tests/Fixtures.h"

namespace {

using namespace tableconv_test;

class SessionConvert : public ToolTest {};

TEST_F(SessionConvert, AFetchConvertsTheOldUserTablesWithTheBuiltTool) {
  net_test::DataServer server;
  TD_O1Server client;
  session_test::point_at(client, server);
  client.programmvz = fs::path(ZR_TABLECONV).parent_path().string();
  ASSERT_TRUE(fs::exists(fs::path(client.programmvz) / "ZR45V2"));
  fs::create_directories(server.data("companies") / "ZR00001");
  const fs::path users = server.data("users") / "PC07" / "anna";
  fs::create_directories(users);
  paradox::testing::write_table(users / "ss.db", {{"Nr", pxfLong, 4}, {"Name", pxfAlpha, 20}, {"Notiz", pxfMemoBLOb, 11}},
                                {{1L, std::string("K\x81hler"), std::string(200, 'n')}, {2L, std::string("Ofen"), Cell{}}},
                                437, 1);
  paradox::testing::write_table(users / "EXTRA.DB", {{"Wert", pxfNumber, 8}}, {{2.5}});
  const char* previous = std::getenv("ZR45_DATA");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("ZR45_DATA", data_.c_str(), 1);
  const fs::path L = root_ / "Arbeit";
  fs::create_directories(L);

  client.holedatenvz("ZR00001", L.string());

  if (previous != nullptr)
    setenv("ZR45_DATA", saved.c_str(), 1);
  else
    unsetenv("ZR45_DATA");
  EXPECT_FALSE(client.konvertiert);
  const fs::path database = L / "zr45v2u.vdr";
  ASSERT_TRUE(fs::exists(database));
  EXPECT_EQ(engine_tables(database), (std::vector<std::string>{"EXTRA", "ss"}));
  EXPECT_EQ(engine_rows(database, "ss"),
            (std::vector<std::vector<std::string>>{{"1", "Kühler", std::string(200, 'n')}, {"2", "Ofen", "<null>"}}));
  EXPECT_EQ(engine_rows(database, "EXTRA"), (std::vector<std::vector<std::string>>{{"2,5"}}));
  // Quiet: the Paradox tables are gone, no log was written.
  EXPECT_TRUE(paradox::table_names(L).empty());
  EXPECT_TRUE(fs::is_empty(data_));
}

}  // namespace
