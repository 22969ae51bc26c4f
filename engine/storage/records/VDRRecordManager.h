#pragma once
// Record storage behind a table data. Each table engine supplies its own.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/storage/tables/VDRSchema.h"

enum TVDRGetRecordMode : uint8_t { grmCurrent, grmNext, grmPrior };
enum TVDRGetRecordResult : uint8_t { grrOK = 0, grrBOF, grrEOF, grrError = 3 };

// One read: where from, in which order and where to; the read updates the
// record id, the position flags and the result.
struct TVDRNavigationInfo {
  TVDRGetRecordMode GetRecordMode = grmCurrent;
  int32_t IndexID = -1;
  TVDRPageItemID RecordID;
  uint8_t* RecordBuffer = nullptr;
  bool FirstPosition = false;
  bool LastPosition = false;
  TVDRGetRecordResult GetRecordResult = grrOK;
};

class TVDRBaseRecordManager {
 public:
  TVDRBaseRecordManager() = default;
  TVDRBaseRecordManager(const TVDRBaseRecordManager&) = delete;
  TVDRBaseRecordManager& operator=(const TVDRBaseRecordManager&) = delete;
  virtual ~TVDRBaseRecordManager() = default;

  virtual void Empty(int32_t SessionID) = 0;
  virtual bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) = 0;
  virtual bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) = 0;
  virtual bool DeleteRecord(int32_t SessionID, const TVDRPageItemID& RecordID) = 0;
  // Current, next or prior record in physical order.
  virtual void GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo) = 0;
  virtual int CompareRecordID(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) = 0;
  virtual int64_t GetApproximateRecNo(int32_t SessionID, const TVDRPageItemID& RecordID) = 0;
  // Reads every record in physical order, from the first, into RecordBuffer
  // and calls Visit with its id; false when the records are only stepped
  // to (GetRecordBuffer), and nothing was read.
  virtual bool VisitRecords(int32_t /*SessionID*/, uint8_t* /*RecordBuffer*/,
                            const std::function<void(const TVDRPageItemID&)>& /*Visit*/) {
    return false;
  }

  // Reads the records Records[From..] one after the other into RecordBuffer
  // and calls Visit(k) once record k is there; false, with no visit, at the
  // first one that cannot be read. Records found through an index lie on
  // pages all over the table: each is asked for a few ahead (PrefetchRecord),
  // so that its bytes come in while those before are worked on.
  virtual bool VisitRecordsByID(int32_t SessionID, const std::vector<TVDRPageItemID>& Records, size_t From,
                                uint8_t* RecordBuffer, const std::function<void(size_t)>& Visit) {
    TVDRNavigationInfo Nav;
    Nav.GetRecordMode = grmCurrent;
    Nav.RecordBuffer = RecordBuffer;
    // The first is read at once: a hint for it would look its page up twice.
    for (size_t k = From + 1; k < Records.size() && k <= From + kReadAhead; ++k)
      PrefetchRecord(SessionID, Records[k]);
    for (size_t k = From; k < Records.size(); ++k) {
      if (k + kReadAhead < Records.size()) PrefetchRecord(SessionID, Records[k + kReadAhead]);
      Nav.RecordID = Records[k];
      Nav.FirstPosition = Nav.LastPosition = false;
      GetRecordBuffer(SessionID, Nav);
      if (Nav.GetRecordResult != grrOK) return false;
      Visit(k);
    }
    return true;
  }
  static constexpr size_t kReadAhead = 8;

  // A hint that the record is read soon: a reader that knows the records
  // it reads next asks for them a few ahead, so that their bytes come in
  // while it works on those before.
  virtual void PrefetchRecord(int32_t /*SessionID*/, const TVDRPageItemID& /*RecordID*/) {}

  int64_t FRecordCount = 0;
  int32_t FTableState = 0;
  int32_t FRecordBufferSize = 0;
};
