/*
 * Swaps the engine's factory for file databases so that each database data it makes works on an
 * in-memory file_state found by path. Connecting, disconnecting and creating update that state's
 * counters, which a test reads back through files() or file_for. The states live in one static map
 * that the scope does not empty, so counts carry over from one scope to the next unless a test
 * clears them.
 */
#pragma once
// Database data standing in for the storage engine's file engine where the
// access tests count what a component does to a file: connections, opens,
// closes, creations, and a file's password check.

#include <map>
#include <stdexcept>
#include <string>

#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRSession.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace fake {

struct file_state {
  std::string password;  // as the file stores it (8-bit)
  int opens = 0;
  int closes = 0;
  int creates = 0;
  bool fail_create = false;
  std::vector<std::string> tables;
};

// Keyed by the path as it was first written.
inline std::map<std::string, file_state>& files() {
  // Map elements keep their address when others are added, so the file_state pointers held by
  // database_data stay valid; erasing an entry while one is in use would leave it dangling.
  static std::map<std::string, file_state> f;
  return f;
}

// With a null file, connecting skips the name and password checks and nothing is counted.
class database_data : public TVDRDatabaseData {
 public:
  database_data(std::string name, file_state* file, std::string password, std::string session_name)
      : file_(file), password_(std::move(password)) {
    FDatabaseName = std::move(name);
    FSessionName = std::move(session_name);
  }
  void ConnectSession(TVDRBaseSession& Session) override {
    // Looked at before the base call adds the session, so only the first one opens the file. A
    // throw here leaves the session unconnected and opens unchanged.
    if (file_ != nullptr && Sessions().empty()) {
      if (FDatabaseName.empty()) throw EVDRException(30000, "Cannot open file '%s'", FDatabaseName);
      if (password_ != file_->password) throw EVDRException(30445, "Password is incorrect");
      ++file_->opens;
    }
    TVDRDatabaseData::ConnectSession(Session);
    Session.FSessionID = next_id_++;
  }
  void DisconnectSession(TVDRBaseSession& Session) override {
    TVDRDatabaseData::DisconnectSession(Session);
    // Looked at after the base call, so the close counts when the last session leaves: two
    // overlapping sessions give one open and one close.
    if (file_ != nullptr && Sessions().empty()) ++file_->closes;
  }
  void GetTablesList(TStrings& List) override {
    if (file_ != nullptr)
      for (const auto& t : file_->tables) List.Add(t);
  }
  void CreateDatabase(bool) override {
    // Thrown before anything is changed, so a failed creation leaves the count and the stored
    // password as they were.
    if (file_->fail_create) throw EVDRException(30449, "Create database error: '%s'", FDatabaseName);
    ++file_->creates;
    file_->password = password_;
  }
  void Commit(int32_t SessionID, bool) override { commits.push_back(SessionID); }
  void Rollback(int32_t SessionID) override { rollbacks.push_back(SessionID); }
  std::unique_ptr<TVDRTableData> CreateTableData(TVDRCursor&) override {
    throw std::logic_error("no tables in the session tests");
  }
  int32_t GetNewObjectId() override { return ++object_id_; }

  std::vector<int32_t> commits;
  std::vector<int32_t> rollbacks;

 private:
  file_state* file_;
  std::string password_;
  int32_t next_id_ = 1;
  int32_t object_id_ = 0;
};

// Ignores case, so a path spelled in another case reaches the same state; null when no path
// matches.
inline file_state* file_for(const std::string& path) {
  for (auto& [name, state] : files())
    if (AnsiUpperCase(name) == AnsiUpperCase(path)) return &state;
  return nullptr;
}

// Puts the fake file engine in place of the real one for a test.
class file_engine_scope {
 public:
  file_engine_scope() : saved_(vdr::database_data_engines().create_file) {
    vdr::database_data_engines().create_file = [](const TVDRLocalSession& session) {
      file_state* file = file_for(session.FDatabaseFileName);
      // An unknown path gets a fresh state with zero counts, keyed by this first spelling.
      if (file == nullptr) file = &files()[session.FDatabaseFileName];
      return std::make_unique<database_data>(session.FDatabaseFileName, file, session.GetPassword().Password,
                                             session.FSessionName);
    };
  }
  ~file_engine_scope() { vdr::database_data_engines().create_file = saved_; }
  file_engine_scope(const file_engine_scope&) = delete;
  file_engine_scope& operator=(const file_engine_scope&) = delete;

 private:
  decltype(vdr::database_data_engines().create_file) saved_;
};

}  // namespace fake
