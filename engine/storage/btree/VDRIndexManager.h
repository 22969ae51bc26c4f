/*
 * Declares the manager that owns a table's index definitions and the index objects opened from
 * them. Callers name an index by its object id; the manager opens it when needed and passes record
 * changes, navigation and renames on to it. Definitions can exist without an open index, so
 * loading metadata opens nothing.
 */
#pragma once
// The index definitions of an open table and its open indexes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/btree/VDRIndex.h"
#include "engine/storage/tables/VDRSchema.h"

class TStringList;
class TVDRCursor;
class TVDRTableData;
class TVDRIndexPositionCache;
namespace vdr {
class page_transactions;
}

class TVDRBaseIndexManager {
 public:
  explicit TVDRBaseIndexManager(TVDRTableData* TableData) : FTableData(TableData) {}
  TVDRBaseIndexManager(const TVDRBaseIndexManager&) = delete;
  TVDRBaseIndexManager& operator=(const TVDRBaseIndexManager&) = delete;
  virtual ~TVDRBaseIndexManager();

  virtual void LoadMetadata(TStream& Stream) { FIndexDefs.LoadFromStream(Stream); }
  virtual void SaveMetadata(TStream& Stream) const { FIndexDefs.SaveToStream(Stream); }
  virtual void CreateIndexDefs(const TVDRIndexDefs& aIndexDefs) { FIndexDefs.Assign(aIndexDefs); }

  // Opens the index if it is not open yet; FindOpenIndex returns null instead. The manager keeps
  // ownership in both cases.
  TVDRIndex& OpenIndex(int32_t IndexID);
  TVDRIndex* FindOpenIndex(int32_t IndexID) const;
  void CloseIndex(int32_t IndexID);
  // Returns the newly assigned object id; the id in the passed definition is ignored.
  int32_t CreateIndex(TVDRCursor* Cursor, const TVDRIndexDef& IndexDef);
  void CreateIndexesByIndexDefs(TVDRCursor* Cursor);
  int32_t CreateTemporaryIndex(TVDRCursor& Cursor, const TStringList& FieldNamesList,
                               const TStringList& CaseSensitivityList, const TStringList& AscDescList);
  // Takes case sensitivity before sort direction, while FindIndex takes them the other way round.
  // All the lists have one type, so the compiler does not notice a swap.
  int32_t FindOrCreateIndex(TVDRCursor& Cursor, const TStringList& FieldNamesList, bool& IsCreated,
                            const TStringList& CaseSensitivityList, const TStringList& AscDescList);
  int32_t FindIndex(TVDRCursor& Cursor, const TStringList& FieldNamesList, const TStringList& AscDescList,
                    const TStringList& CaseSensitivityList) const;
  bool IsIndexExists(TVDRCursor& Cursor, const TStringList& FieldNamesList, const TStringList& AscDescList,
                     const TStringList& CaseSensitivityList) const {
    return FindIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList) != -1;
  }
  void DropIndex(int32_t SessionID, int32_t IndexID);
  void DropAllIndexes(int32_t SessionID);
  void DropTemporaryIndexes(int32_t SessionID);
  void EmptyIndex(int32_t SessionID, int32_t IndexID);
  void EmptyAllIndexes(int32_t SessionID);
  void GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo, int32_t TableState,
                       TVDRIndexPositionCache* IndexPositionCache);
  void InsertRecord(TVDRCursor& Cursor);
  void UpdateRecord(TVDRCursor& Cursor, bool BeforeNewRecordIsStored);
  void DeleteRecord(TVDRCursor& Cursor);
  void SynchronizeTemporaryIndexes(TVDRCursor& Cursor, bool& IsChanged);
  void RenameField(const std::string& FieldName, const std::string& NewFieldName);
  vdr::page_transactions* GetPageManager(const TVDRIndex& Index) const;

  // Not owned, and used by most operations, so the table data must outlive their use.
  TVDRTableData* FTableData;
  TVDRIndexDefs FIndexDefs;
  // Holds only indexes used so far; its order is that of opening, not that of FIndexDefs.
  std::vector<std::unique_ptr<TVDRIndex>> FOpenIndexList;
  vdr::page_transactions* FPageManager = nullptr;
  // Serves indexes whose definition is marked temporary; neither page manager is deleted here.
  vdr::page_transactions* FTemporaryPageManager = nullptr;
  // True while temporary indexes are being rebuilt, to stop nested rebuilds.
  bool FSynchronizingTemporaryIndexes = false;

 private:
  void StampIndexes(bool TakeRootPage);
};
