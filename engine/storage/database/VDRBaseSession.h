#pragma once
// The engine's session: one client's connection to one database. The access
// components implement the connection and transaction operations; the base
// keeps the session's named objects (last autoincrement values).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStrings;

class TVDRSessionNamedObject {
 public:
  explicit TVDRSessionNamedObject(const std::string& Name);
  explicit TVDRSessionNamedObject(int32_t ObjectID) : FObjectID(ObjectID) {}
  virtual ~TVDRSessionNamedObject() = default;

  int32_t FObjectID = -1;
  std::string FName;
};

// The last sequence value this session saw for an autoincrement field.
class TVDRSessionNamedObjectSequenceValue : public TVDRSessionNamedObject {
 public:
  TVDRSessionNamedObjectSequenceValue(int32_t ObjectID, int64_t AValue)
      : TVDRSessionNamedObject(ObjectID), Value(AValue) {}
  int64_t Value = 0;
};

// Owner of a session in the access components; opaque to the engine.
class TVDRSessionComponentManager;

class TVDRBaseSession {
 public:
  TVDRBaseSession() = default;
  TVDRBaseSession(const TVDRBaseSession&) = delete;
  TVDRBaseSession& operator=(const TVDRBaseSession&) = delete;
  virtual ~TVDRBaseSession() = default;

  virtual bool GetConnected() = 0;
  virtual void SetConnected(bool Value) = 0;
  virtual bool GetSuppressDBHeaderErrors() = 0;
  virtual void SetSuppressDBHeaderErrors(bool Value) = 0;
  // Synced false: the new file's writes are neither journaled nor synced,
  // nor is its folder, until it is flushed (TVDRDatabaseFile::SetSynced).
  virtual void CreateDatabase(bool Synced) = 0;
  virtual void DeleteDatabase() = 0;
  virtual void RenameDatabase(const std::string& NewDatabaseFileName) = 0;
  virtual void GetTablesList(TStrings& List) = 0;
  virtual bool TableExists(const std::string& TableName) = 0;
  // Takes ownership; replaces the object of the same name (id -1) or id.
  virtual void SetObject(std::unique_ptr<TVDRSessionNamedObject> Value);
  virtual TVDRSessionNamedObject* GetObjectByName(const std::string& ObjectName) const;
  virtual TVDRSessionNamedObject* GetObjectByID(int32_t ID) const;
  virtual void DeleteObject(int32_t ID);
  virtual void StartTransaction() = 0;
  virtual void Commit(bool DoFlushBuffers) = 0;
  virtual void Rollback() = 0;
  virtual void FlushBuffers() = 0;

  int32_t NamedObjectCount() const { return static_cast<int32_t>(FSessionNamedObjectList.size()); }

  std::string FDatabaseName;
  std::string FDatabaseFileName;
  int32_t FSessionID = -1;
  bool FInTransaction = false;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FInMemory = false;
  std::string FLogin;
  TVDRSessionComponentManager* FSessionHandle = nullptr;
  int32_t FMaxSessionCount = 0;
  bool FRepairNeeded = false;
  bool FMultiUser = false;
  std::string FSessionName;

 private:
  std::vector<std::unique_ptr<TVDRSessionNamedObject>> FSessionNamedObjectList;
};
