/*
 * Keeps a table's fixed-size records in slots of disk pages, where a bitmap at the start of the
 * page data tells which slots are used. TVDRSmallRecordPage works inside one page;
 * TVDRDiskRecordManager gets and holds pages, converts records between memory and stored layout,
 * and finds pages through a record page index. Init has to run first, since it sets the slot size
 * and capacity every page view needs, and the index then has to be created, opened or rebuilt.
 * Adding and deleting change the page, the index and FRecordCount together, while FTableState
 * moves on with each successful change. Cursor reads enter at GetRecordBuffer, which fetches from
 * an end, steps from the current record or rereads it.
 */
#include "engine/storage/records/VDRDiskRecordManager.h"

#include <bit>
#include <cstring>
#include <exception>
#include <optional>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/pages/VDRHeldPage.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/pages/VDRPageManager.h"
#include "engine/storage/records/VDRRecordPageFormat.h"

namespace rp = vdr::record_page;
namespace ph = vdr::page_header;

// ------------------------------------------------------ TVDRSmallRecordPage

void TVDRSmallRecordPage::RaiseTooManyRecords() { throw EVDRException(20140, "Invalid number of records on page"); }

// Slots are numbered from the lowest bit of each byte: slot 10 is bit 2 of byte 1, mask 0x04.
// Marking the page dirty here covers callers that change nothing but the bitmap, such as
// DeleteRecord.
void TVDRSmallRecordPage::SetSlotUsed(int32_t SlotNo, bool Used) {
  uint8_t& bits = LPage->GetPageData()[SlotNo / 8];
  const auto mask = static_cast<uint8_t>(1u << (SlotNo % 8));
  bits = Used ? (bits | mask) : (bits & ~mask);
  LPage->FIsDirty = true;
}

// Tests SlotNo itself first, then moves by Step, which is 1 or -1. A start outside the page gives
// -1 at once, so the next and prior searches can pass ItemNo + 1 or ItemNo - 1 without checking
// for the page's ends.
int32_t TVDRSmallRecordPage::ScanUsed(int32_t SlotNo, int32_t Step) const {
  for (; SlotNo >= 0 && SlotNo < FMaxRecordsOnPage; SlotNo += Step)
    if (SlotUsed(SlotNo)) return SlotNo;
  return -1;
}

// Slots are looked at a byte of the bitmap at a time: a page of small
// records has hundreds of them, and records are added one by one.
bool TVDRSmallRecordPage::FindUnusedRecordSlot(int32_t& SlotNo) const {
  const uint8_t* bits = LPage->GetPageData();
  for (int32_t i = 0; 8 * i < FMaxRecordsOnPage; ++i) {
    if (bits[i] == 0xFF) continue;
    // The number of trailing one bits is the position of the lowest clear bit: 0x17 in byte 1 has
    // three, which gives slot 8 + 3 = 11.
    const int32_t slot = 8 * i + std::countr_one(bits[i]);
    // Only the last bitmap byte can lead past the slots. With 20 slots and 0x0F in byte 2 the
    // result is 20, so the page is full.
    if (slot >= FMaxRecordsOnPage) return false;
    SlotNo = slot;
    return true;
  }
  return false;
}

// The count is taken from the bitmap each time. With 20 slots, two whole bytes are counted and the
// third is masked with 0x0F.
int32_t TVDRSmallRecordPage::GetRecordCount() const {
  const uint8_t* bits = LPage->GetPageData();
  const int32_t whole = FMaxRecordsOnPage / 8;
  int32_t count = 0;
  for (int32_t i = 0; i < whole; ++i) count += std::popcount(bits[i]);
  // Bits past the last slot are not slots.
  if (const int32_t rest = FMaxRecordsOnPage % 8; rest != 0)
    count += std::popcount(static_cast<uint8_t>(bits[whole] & ((1u << rest) - 1)));
  return count;
}

// Takes the lowest free slot, so the slot of a deleted record is used again and slot order is not
// the order of insertion. RecordBuffer must already be in the stored layout.
void TVDRSmallRecordPage::AddRecord(const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) {
  int32_t slot = 0;
  if (!FindUnusedRecordSlot(slot)) throw EVDRException(20141, "Cannot add record to page. Page is full");
  SetSlotUsed(slot, true);
  std::memcpy(Slot(slot), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
  RecordID = {LPage->FPageNo, static_cast<uint16_t>(slot)};
}

bool TVDRSmallRecordPage::UpdateRecord(const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) {
  if (!SlotUsed(RecordID.ItemNo)) return false;
  std::memcpy(Slot(RecordID.ItemNo), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
  // The bitmap does not change here, so the page has to be marked dirty explicitly or the new
  // bytes could be lost.
  LPage->FIsDirty = true;
  return true;
}

// Only the bit is cleared. The record's bytes stay in the slot until another record is written
// there.
bool TVDRSmallRecordPage::DeleteRecord(const TVDRPageItemID& RecordID) {
  if (!SlotUsed(RecordID.ItemNo)) return false;
  SetSlotUsed(RecordID.ItemNo, false);
  return true;
}

bool TVDRSmallRecordPage::GetRecordBuffer(const TVDRPageItemID& RecordID, uint8_t* RecordBuffer) const {
  const uint8_t* stored = StoredRecord(RecordID);
  if (stored == nullptr) return false;
  std::memcpy(RecordBuffer, stored, static_cast<size_t>(FRecordBufferSize));
  return true;
}

namespace {
// Turns the result of a scan into a record ID. A negative slot leaves RecordID as it was.
bool TakeSlot(int32_t Slot, int32_t PageNo, TVDRPageItemID& RecordID) {
  if (Slot < 0) return false;
  RecordID = {PageNo, static_cast<uint16_t>(Slot)};
  return true;
}
}  // namespace

bool TVDRSmallRecordPage::GetFirstRecordID(TVDRPageItemID& RecordID) const {
  return TakeSlot(ScanUsed(0, 1), LPage->FPageNo, RecordID);
}

bool TVDRSmallRecordPage::GetLastRecordID(TVDRPageItemID& RecordID) const {
  return TakeSlot(ScanUsed(FMaxRecordsOnPage - 1, -1), LPage->FPageNo, RecordID);
}

// The search starts behind the given slot and does not ask whether that slot is used, so a cursor
// can step on from a record that has been deleted meanwhile.
bool TVDRSmallRecordPage::GetNextRecordID(TVDRPageItemID& RecordID) const {
  return TakeSlot(ScanUsed(RecordID.ItemNo + 1, 1), LPage->FPageNo, RecordID);
}

// For slot 0 the scan starts at -1 and finds nothing, which sends the caller to the prior page.
bool TVDRSmallRecordPage::GetPriorRecordID(TVDRPageItemID& RecordID) const {
  return TakeSlot(ScanUsed(static_cast<int32_t>(RecordID.ItemNo) - 1, -1), LPage->FPageNo, RecordID);
}

// RecNoOnPage counts used slots from zero: with slots 0, 3 and 4 used, number 1 is slot 3. A
// number not below the page's record count raises 20146.
void TVDRSmallRecordPage::GetRecordID(int32_t RecNoOnPage, TVDRPageItemID& RecordID) const {
  int32_t seen = 0;
  for (int32_t i = 0; i < FMaxRecordsOnPage; ++i) {
    if (!SlotUsed(i)) continue;
    if (seen++ == RecNoOnPage) {
      RecordID = {LPage->FPageNo, static_cast<uint16_t>(i)};
      return;
    }
  }
  throw EVDRException(20146, "Record not found");
}

// The reverse of GetRecordID: counts the used slots in front of the record, so with slots 0, 3 and
// 4 used, slot 3 gives 1. Whether the record's own slot is used is not checked.
void TVDRSmallRecordPage::GetRecNoOnPage(const TVDRPageItemID& RecordID, int32_t& RecNoOnPage) const {
  RecNoOnPage = 0;
  for (int32_t i = 0; i < RecordID.ItemNo && i < FMaxRecordsOnPage; ++i) RecNoOnPage += SlotUsed(i) ? 1 : 0;
}

// ---------------------------------------------------- TVDRDiskRecordManager

namespace {
// Whether both record layouts hold the null bitmap and then every field at
// the same place and size, without a gap, up to the end of either buffer.
bool SameLayouts(const TVDRFieldDefs& Fields, int32_t MemorySize, int32_t DiskSize) {
  // The offset at which the next field must start in both layouts. With a null bitmap of 1 byte
  // and fields of 4 and 8 bytes, the fields must lie at 1 and 5, and both buffers must end at 13.
  int32_t end = Fields.NullBitmapSize();
  for (int32_t i = 0; i < Fields.GetCount(); ++i) {
    const TVDRFieldDef& def = *Fields.GetFieldDef(i);
    if (def.FMemoryOffset != end || def.FDiskOffset != end || def.FMemoryDataSize != def.FDiskDataSize) return false;
    end += def.FDiskDataSize;
  }
  // Extra bytes behind the last field of either buffer also rule out the plain copy, because one
  // size is then used for both.
  return end == MemorySize && end == DiskSize;
}
}  // namespace

// The index object has no root page yet. CreateRecordPageIndex, LoadMetadata or
// RebuildRecordPageIndex must supply one before records are stored or looked up.
TVDRDiskRecordManager::TVDRDiskRecordManager(TVDRPageManager* PageManager, TVDRBaseFieldManager* FieldManager,
                                             TVDRTableData* TableData)
    : LPageManager(PageManager),
      LFieldManager(FieldManager),
      LTableData(TableData),
      FRecordPageIndex(std::make_unique<TVDRBTreeRecordPageIndex>(PageManager)) {}

// The field definitions must have their memory and disk offsets by now, since the comparison of
// the layouts reads them. The last parameter is not used.
void TVDRDiskRecordManager::Init(int32_t RecordBufferSize, int32_t DiskRecordBufferSize, int32_t) {
  FRecordBufferSize = RecordBufferSize;
  FDiskRecordBufferSize = DiskRecordBufferSize;
  FMaxRecordsOnPage = DiskRecordBufferSize <= 0 ? 0 : rp::max_records_on_page(LPageManager->GetPageDataSize(),
                                                                               DiskRecordBufferSize);
  // Refused before the buffer is taken: a field of VARCHAR(1000000000) held
  // a gigabyte only to learn that no record fits a page.
  if (FMaxRecordsOnPage <= 0)
    throw EVDRException(20174,
                        "Cannot create table. Record is too large to fit in current database page. Please increase "
                        "page size of database file or decrease record size");
  // The one conversion buffer that AsStored fills whenever the two layouts differ.
  FTempDiskRecordBuffer = std::make_unique<vdr::engine_block>(DiskRecordBufferSize, true);
  FStoredAsInMemory = SameLayouts(LFieldManager->FFieldDefs, RecordBufferSize, DiskRecordBufferSize);
  FRecordPageIndex->FMaxRecordsOnPage = FMaxRecordsOnPage;
  // Both counters start again from zero, so LoadMostUpdated has to come after Init or the loaded
  // values are lost.
  FRecordCount = 0;
  FTableState = 0;
}

void TVDRDiskRecordManager::CreateRecordPageIndex() { FRecordPageIndex->CreateIndex(-2); }

// Only the index's root page number is kept in the metadata. The record count and table state
// change with each record and are loaded separately by LoadMostUpdated.
void TVDRDiskRecordManager::LoadMetadata(TStream& Stream) {
  int32_t root = -1;
  LoadDataFromStream(&root, 4, Stream, 20165);
  FRecordPageIndex->OpenIndex(root);
}

void TVDRDiskRecordManager::SaveMetadata(TStream& Stream) const {
  const int32_t root = FRecordPageIndex->FRootPageNo;
  SaveDataToStream(&root, 4, Stream, 20166);
}

// Reads 8 bytes, the table state and then the record count, both little-endian. Offset moves past
// them so that the caller can read on; it stays unchanged when the buffer is too short and 20164
// is raised.
void TVDRDiskRecordManager::LoadMostUpdated(const std::vector<uint8_t>& Buffer, int32_t& Offset) {
  if (Offset < 0 || static_cast<size_t>(Offset) + 8 > Buffer.size())
    throw EVDRException(20164, "Invalid table header data");
  FTableState = vdr::get_le<int32_t>(Buffer.data() + Offset);
  FRecordCount = vdr::get_le<uint32_t>(Buffer.data() + Offset + 4);
  Offset += 8;
}

void TVDRDiskRecordManager::SaveMostUpdated(std::vector<uint8_t>& Buffer, int32_t& Offset) const {
  // The buffer is extended when the 8 bytes do not fit but never shortened, so data behind them is
  // kept.
  if (Buffer.size() < static_cast<size_t>(Offset) + 8) Buffer.resize(static_cast<size_t>(Offset) + 8);
  vdr::put_le<int32_t>(Buffer.data() + Offset, FTableState);
  vdr::put_le<uint32_t>(Buffer.data() + Offset + 4, static_cast<uint32_t>(FRecordCount));
  Offset += 8;
}

// A record page must have an acceptable state, the record page type and this table's ID, which
// AddRecord writes into the header of a new page. With FCheckRecordPages off, any page passes.
bool TVDRDiskRecordManager::IsRecordPageValid(const TVDRPage& Page) const {
  if (!FCheckRecordPages) return true;
  return Page.GetState() <= rp::kMaxValidPageState && Page.GetPageType() == rp::ptTableRecord &&
         vdr::get_le<int32_t>(Page.GetPageHeader() + ph::kObjectID) == FTableID;
}

// The view works directly on the given page, so it must not be used once the caller has let that
// page go.
TVDRSmallRecordPage TVDRDiskRecordManager::View(TVDRPage* Page) const {
  return TVDRSmallRecordPage(Page, FDiskRecordBufferSize, FMaxRecordsOnPage);
}

// Returns either the caller's own buffer or the shared conversion buffer. The next call overwrites
// the latter, so the result has to be used up before another record is converted.
const uint8_t* TVDRDiskRecordManager::AsStored(const uint8_t* RecordBuffer) {
  if (FStoredAsInMemory) return RecordBuffer;
  LFieldManager->MemRecordBufferToDiskRecordBuffer(RecordBuffer, FTempDiskRecordBuffer->data());
  return FTempDiskRecordBuffer->data();
}

// Uses a page the index knows to have room, or else adds a new one. A std::exception from any step
// is turned into the result false, and RecordID and the counters are then unchanged because they
// are set last.
bool TVDRDiskRecordManager::AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVDRPageItemID& RecordID) {
  try {
    int32_t pageNo = -1;
    TVDRPage* raw = nullptr;
    TVDRKeyPath counted;
    // The key path filled in here is handed to AddRecordAt below, so it must still fit the index
    // then: nothing may change the index in between.
    const bool known = FRecordPageIndex->FindPageForNewRecord(SessionID, pageNo, &counted);
    if (known) {
      raw = LPageManager->GetPage(SessionID, pageNo, rp::ptTableRecord, true);
    } else {
      // A page number handed out again still carries what it held before.
      raw = LPageManager->AddPage(SessionID, rp::ptTableRecord);
      // Zeroing the data also clears the bitmap, which makes every slot of the new page free.
      std::memset(raw->GetPageData(), 0, static_cast<size_t>(raw->GetPageDataSize()));
      // Without the table's ID the page would fail IsRecordPageValid and be passed over by
      // RebuildRecordPageIndex.
      vdr::put_le<int32_t>(raw->GetPageHeader() + ph::kObjectID, FTableID);
    }
    vdr::held_page page(*LPageManager, raw);
    TVDRSmallRecordPage view = View(page.get());
    TVDRPageItemID id;
    view.AddRecord(AsStored(RecordBuffer), id);
    if (known)
      FRecordPageIndex->AddRecordAt(SessionID, pageNo, counted);
    else
      FRecordPageIndex->AddRecord(SessionID, page->FPageNo, 1);
    RecordID = id;
    ++FRecordCount;
    ++FTableState;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The record keeps its slot and so its ID, and neither the index nor the record count is touched.
// The slot is tested before AsStored so that no conversion is done for a missing record.
bool TVDRDiskRecordManager::UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer,
                                         const TVDRPageItemID& RecordID) {
  vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, RecordID.PageNo, rp::ptTableRecord, true));
  TVDRSmallRecordPage view = View(page.get());
  if (!view.SlotUsed(RecordID.ItemNo)) return false;
  view.UpdateRecord(AsStored(RecordBuffer), RecordID);
  ++FTableState;
  return true;
}

bool TVDRDiskRecordManager::DeleteRecord(int32_t SessionID, const TVDRPageItemID& RecordID) {
  vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, RecordID.PageNo, rp::ptTableRecord, true));
  TVDRSmallRecordPage view = View(page.get());
  if (!view.DeleteRecord(RecordID)) return false;
  const int32_t remaining = view.GetRecordCount();
  // The page is released first, since RemovePage must not take away a page that is still held
  // here.
  page.reset();
  // A page without records is given up, because TakeEndRecord and VisitRecords raise an error when
  // the index leads them to an empty one.
  if (remaining == 0) LPageManager->RemovePage(SessionID, RecordID.PageNo);
  FRecordPageIndex->DeleteRecord(SessionID, RecordID.PageNo, remaining);
  --FRecordCount;
  ++FTableState;
  return true;
}

void TVDRDiskRecordManager::CopyOut(TVDRSmallRecordPage& Page, const TVDRPageItemID& RecordID,
                                    uint8_t* RecordBuffer, int32_t ErrorCode) {
  // Converted straight from the page: the page is held until the copy is done.
  const uint8_t* stored = Page.StoredRecord(RecordID);
  if (stored == nullptr) throw EVDRException(ErrorCode, "Record not found");
  // A caller may pass no buffer to move or test a position without reading the record. A missing
  // record has already been reported by then.
  if (RecordBuffer == nullptr) return;
  if (FStoredAsInMemory)
    std::memcpy(RecordBuffer, stored, static_cast<size_t>(FDiskRecordBufferSize));
  else
    LFieldManager->DiskRecordBufferToMemRecordBuffer(stored, RecordBuffer);
}

namespace {
// Clearing both end flags matters as much as storing the ID: while one is set, GetRecordBuffer
// fetches from that end instead of stepping from RecordID.
void Found(TVDRNavigationInfo& Nav, const TVDRPageItemID& RecordID) {
  Nav.RecordID = RecordID;
  Nav.FirstPosition = false;
  Nav.LastPosition = false;
  Nav.GetRecordResult = grrOK;
}
}  // namespace

// Gives the first or last record of one page. A page that fails the validity check returns false
// and leaves the outcome to the caller, whereas a valid page without records raises an error
// because the index should not list it.
bool TVDRDiskRecordManager::TakeEndRecord(int32_t SessionID, int32_t PageNo, bool Last, TVDRNavigationInfo& Nav,
                                          int32_t ErrorCode) {
  vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, PageNo, rp::ptTableRecord, true));
  if (!IsRecordPageValid(*page)) return false;
  TVDRSmallRecordPage view = View(page.get());
  TVDRPageItemID id;
  if (!(Last ? view.GetLastRecordID(id) : view.GetFirstRecordID(id))) {
    if (Last) throw EVDRException(20144, "Record not found");
    throw EVDRException(20143, "Record not found. PageNo=%d, PageRecordCount=%d", PageNo, 0);
  }
  CopyOut(view, id, Nav.RecordBuffer, ErrorCode);
  Found(Nav, id);
  return true;
}

void TVDRDiskRecordManager::FetchFromEnd(int32_t SessionID, bool Last, TVDRNavigationInfo& Nav) {
  // The error result stands if the index has no page or the page is not valid; Found replaces it
  // on success.
  Nav.GetRecordResult = grrError;
  int32_t pageNo = -1;
  const bool any = Last ? FRecordPageIndex->GetLastRecordPage(SessionID, pageNo)
                        : FRecordPageIndex->GetFirstRecordPage(SessionID, pageNo);
  if (any) TakeEndRecord(SessionID, pageNo, Last, Nav, Last ? 20147 : 20145);
}

void TVDRDiskRecordManager::StepFrom(int32_t SessionID, bool Forward, TVDRNavigationInfo& Nav) {
  const int32_t pageNo = Nav.RecordID.PageNo;
  {
    // Any page type is accepted because the cursor's page may have been removed and reused since
    // its last read; the check below then decides. The block ends before the neighbouring page is
    // fetched, so only one page is held at a time.
    vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, pageNo, ph::ptAny, true));
    if (!IsRecordPageValid(*page)) {
      // The old position is lost with its page. A forward step then reports the end, while a
      // backward step goes on from the last record of the table, and the page is released before
      // that search.
      page.reset();
      if (Forward)
        Nav.GetRecordResult = grrEOF;
      else
        FetchFromEnd(SessionID, true, Nav);
      return;
    }
    TVDRSmallRecordPage view = View(page.get());
    TVDRPageItemID id = Nav.RecordID;
    if (Forward ? view.GetNextRecordID(id) : view.GetPriorRecordID(id)) {
      CopyOut(view, id, Nav.RecordBuffer, Forward ? 20145 : 20147);
      Found(Nav, id);
      return;
    }
  }
  int32_t neighbour = -1;
  const bool any = Forward ? FRecordPageIndex->GetNextRecordPage(SessionID, pageNo, neighbour)
                           : FRecordPageIndex->GetPriorRecordPage(SessionID, pageNo, neighbour);
  // A neighbour is entered at its near end: its first record when going forward, its last when
  // going back, hence !Forward for Last. No neighbour, or one that is not valid, means the end in
  // that direction.
  if (!any || !TakeEndRecord(SessionID, neighbour, !Forward, Nav, Forward ? 20146 : 20148))
    Nav.GetRecordResult = Forward ? grrEOF : grrBOF;
}

// Goes through the records in index page order and slot order. Each record is copied into the same
// RecordBuffer, so Visit must take what it needs before returning; it runs while the page is held.
bool TVDRDiskRecordManager::VisitRecords(int32_t SessionID, uint8_t* RecordBuffer,
                                         const std::function<void(const TVDRPageItemID&)>& Visit) {
  if (FRecordCount == 0) return true;
  int32_t pageNo = -1;
  // A page that is no record page ends the records, as it ends a step.
  for (bool any = FRecordPageIndex->GetFirstRecordPage(SessionID, pageNo); any;
       any = FRecordPageIndex->GetNextRecordPage(SessionID, pageNo, pageNo)) {
    vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, pageNo, rp::ptTableRecord, true));
    if (!IsRecordPageValid(*page)) return true;
    TVDRSmallRecordPage view = View(page.get());
    TVDRPageItemID id;
    if (!view.GetFirstRecordID(id))
      throw EVDRException(20143, "Record not found. PageNo=%d, PageRecordCount=%d", pageNo, 0);
    do {
      CopyOut(view, id, RecordBuffer, 20145);
      Visit(id);
    } while (view.GetNextRecordID(id));
  }
  return true;
}

// The end flags are looked at before RecordID, which need not name a record while one of them is
// set. From the first position, next gives the first record, prior gives BOF and current is an
// error; the last position mirrors this.
void TVDRDiskRecordManager::GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& Nav) {
  // An empty table answers EOF whatever the mode, even for a step back.
  if (FRecordCount == 0) {
    Nav.GetRecordResult = grrEOF;
    return;
  }
  if (Nav.FirstPosition) {
    if (Nav.GetRecordMode == grmNext)
      FetchFromEnd(SessionID, false, Nav);
    else
      Nav.GetRecordResult = Nav.GetRecordMode == grmPrior ? grrBOF : grrError;
    return;
  }
  if (Nav.LastPosition) {
    if (Nav.GetRecordMode == grmPrior)
      FetchFromEnd(SessionID, true, Nav);
    else
      Nav.GetRecordResult = Nav.GetRecordMode == grmNext ? grrEOF : grrError;
    return;
  }
  if (Nav.GetRecordMode != grmCurrent) {
    StepFrom(SessionID, Nav.GetRecordMode == grmNext, Nav);
    return;
  }
  vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, Nav.RecordID.PageNo, ph::ptAny, true));
  // Stays the result if the page is not valid or the slot is no longer used.
  Nav.GetRecordResult = grrError;
  if (!IsRecordPageValid(*page)) return;
  TVDRSmallRecordPage view = View(page.get());
  if (!view.SlotUsed(Nav.RecordID.ItemNo)) return;
  CopyOut(view, Nav.RecordID, Nav.RecordBuffer, 20145);
  Found(Nav, Nav.RecordID);
}

// Reads the listed records in the order given, starting at From. It stops with false at the first
// one that is gone, after Visit has already run for those before it; Visit gets the position in
// the list, not the ID.
bool TVDRDiskRecordManager::VisitRecordsByID(int32_t SessionID, const std::vector<TVDRPageItemID>& Records,
                                             size_t From, uint8_t* RecordBuffer,
                                             const std::function<void(size_t)>& Visit) {
  // With no records in the table, the call succeeds only if nothing is left to read.
  if (FRecordCount == 0) return From >= Records.size();
  // The first is read at once: a hint for it would look its page up twice.
  for (size_t k = From + 1; k < Records.size() && k <= From + kReadAhead; ++k)
    PrefetchRecord(SessionID, Records[k]);
  std::optional<vdr::held_page> page;
  for (size_t k = From; k < Records.size(); ++k) {
    if (k + kReadAhead < Records.size()) PrefetchRecord(SessionID, Records[k + kReadAhead]);
    const TVDRPageItemID& id = Records[k];
    // Neighbouring IDs on the same page share one held page, so a list grouped by page needs just
    // one GetPage for each page.
    if (!page || (*page)->FPageNo != id.PageNo) {
      // Without this reset, the arguments of emplace would fetch the new page while the old one
      // was still held.
      page.reset();
      page.emplace(*LPageManager, LPageManager->GetPage(SessionID, id.PageNo, ph::ptAny, true));
      if (!IsRecordPageValid(**page)) return false;
    }
    TVDRSmallRecordPage view = View(page->get());
    if (!view.SlotUsed(id.ItemNo)) return false;
    CopyOut(view, id, RecordBuffer, 20145);
    Visit(k);
  }
  return true;
}

// Gives the processor hints only and changes no record. A page that is not in the cache is
// skipped, not loaded.
void TVDRDiskRecordManager::PrefetchRecord(int32_t SessionID, const TVDRPageItemID& RecordID) {
  if (RecordID.ItemNo >= FMaxRecordsOnPage) return;
  // Slots follow the bitmap without gaps: if the bitmap takes 3 bytes and a record 100, slot 2
  // starts at 3 + 200 = 203.
  const int64_t offset =
      rp::bitmap_size(FMaxRecordsOnPage) + static_cast<int64_t>(RecordID.ItemNo) * FDiskRecordBufferSize;
  // The last page's data pointer is remembered to save the lookup for further IDs on it. The page
  // is not held, so the pointer may serve for prefetching only and must not be read through.
  if (RecordID.PageNo != FHintPageNo) {
    const TVDRPage* page = LPageManager->CachedPage(SessionID, RecordID.PageNo);
    if (page == nullptr || page->FPageBuffer == nullptr || offset + FDiskRecordBufferSize > page->GetPageDataSize())
      return;
    FHintPageNo = RecordID.PageNo;
    FHintPageData = page->GetPageData();
    __builtin_prefetch(page->GetPageHeader());
  }
  __builtin_prefetch(FHintPageData + RecordID.ItemNo / 8);
  __builtin_prefetch(FHintPageData + offset);
  // The record's last byte is hinted too, because a record can reach into a further cache line.
  __builtin_prefetch(FHintPageData + offset + FDiskRecordBufferSize - 1);
}

// Orders by page number, then by slot: page 5 slot 9 comes before page 6 slot 0. This need not be
// the order in which the index lists the pages.
int TVDRDiskRecordManager::CompareRecordID(const TVDRPageItemID& RecordID1, const TVDRPageItemID& RecordID2) {
  if (RecordID1.PageNo != RecordID2.PageNo) return RecordID1.PageNo < RecordID2.PageNo ? -1 : 1;
  if (RecordID1.ItemNo != RecordID2.ItemNo) return RecordID1.ItemNo < RecordID2.ItemNo ? -1 : 1;
  return 0;
}

// Returns the middle of the table for any record: 50 for 101 records. GetRecNo gives the exact
// number at the cost of a page read and an index lookup.
int64_t TVDRDiskRecordManager::GetApproximateRecNo(int32_t, const TVDRPageItemID&) { return FRecordCount / 2; }

// RecNo counts from 1, the index from 0. With 10 records on the first page and 5 on the second,
// RecNo 12 becomes 11, which is number 1 on the second page.
void TVDRDiskRecordManager::SetRecNo(int32_t SessionID, int64_t RecNo, TVDRPageItemID& RecordID) {
  int32_t pageNo = -1, onPage = 0;
  FRecordPageIndex->GetRecordByRecNo(SessionID, RecNo - 1, pageNo, onPage);
  vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, pageNo, rp::ptTableRecord, true));
  View(page.get()).GetRecordID(onPage, RecordID);
}

void TVDRDiskRecordManager::GetRecNo(int32_t SessionID, const TVDRPageItemID& RecordID, int64_t& RecNo) {
  int32_t onPage = 0;
  {
    vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, RecordID.PageNo, rp::ptTableRecord, true));
    View(page.get()).GetRecNoOnPage(RecordID, onPage);
  }
  FRecordPageIndex->GetRecNoByRecord(SessionID, RecordID.PageNo, onPage, RecNo);
  // Back to counting from 1, so that SetRecNo accepts the result.
  ++RecNo;
}

// The pages are found through the index, which therefore must still be whole. For this reason
// Empty calls it before EmptyIndex.
void TVDRDiskRecordManager::ReleaseAllPages(int32_t SessionID) {
  int32_t pageNo = -1;
  for (bool any = FRecordPageIndex->GetFirstRecordPage(SessionID, pageNo); any;
       any = FRecordPageIndex->GetNextRecordPage(SessionID, pageNo, pageNo))
    LPageManager->RemovePage(SessionID, pageNo);
}

void TVDRDiskRecordManager::Empty(int32_t SessionID) {
  ReleaseAllPages(SessionID);
  // The state starts again at 0 here instead of counting on as it does after other changes.
  FTableState = 0;
  FRecordPageIndex->EmptyIndex(SessionID);
  FRecordCount = 0;
}

void TVDRDiskRecordManager::Delete(int32_t SessionID) {
  Empty(SessionID);
  FRecordPageIndex->DropIndex(SessionID);
}

// Builds a new index from the pages themselves, without consulting the old one. It looks at every
// page from number 1 on and takes those that carry this table's ID and the record page type.
// FIsPageUsed must be set beforehand, as it has the last word on each page.
void TVDRDiskRecordManager::RebuildRecordPageIndex(int32_t SessionID) {
  FRecordPageIndex->CreateIndex(SessionID);
  FRecordCount = 0;
  const int32_t pageCount = LPageManager->GetPageCount();
  for (int32_t pageNo = 1; pageNo < pageCount; ++pageNo) {
    try {
      vdr::held_page page(*LPageManager, LPageManager->GetPage(SessionID, pageNo, ph::ptAny, true));
      // The header size is tested first, because a shorter header might not contain the object ID
      // read next.
      const bool ours = page->GetPageHeaderSize() >= ph::kSize &&
                        vdr::get_le<int32_t>(page->GetPageHeader() + ph::kObjectID) == FTableID &&
                        page->GetPageType() == rp::ptTableRecord;
      if (!ours || !IsRecordPageValid(*page) || !FIsPageUsed(pageNo)) continue;
      const int32_t count = View(page.get()).GetRecordCount();
      page.reset();
      FRecordPageIndex->AddRecord(SessionID, pageNo, count);
      // Added only after the index has accepted the page, so a page that fails there does not
      // count.
      FRecordCount += count;
    } catch (const std::exception&) {
      // A page that cannot be read or indexed stays out of the rebuilt map.
    }
  }
}

// FRecordCount is kept here, apart from the index, and so has to be handed in.
void TVDRDiskRecordManager::ValidateRecordPageIndex(int32_t SessionID) {
  FRecordPageIndex->Validate(SessionID, FRecordCount);
}
