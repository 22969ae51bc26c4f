/*
 * Stores small internal files as singly linked chains of database pages, with a short file header
 * at the start of the first page's data and -1 as the link that ends a chain. The transacted class
 * works through the page cache under a session: it takes a page, copies, marks it dirty and gives
 * it back, and it can compress the content as a whole. The direct-access class moves byte ranges
 * to and from the page manager by page number and offset, uses the engine session for adding and
 * removing pages, and can lock single bytes or regions. Both bind to a file through FStartPageNo,
 * where -1 means closed, so CreateFile or OpenFile comes before the other operations. Direct
 * reads, writes and byte locks also need the page list that OpenFile gathers.
 */
#include "engine/storage/file/VDRInternalDBFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRScopeExit.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"

namespace ff = vdr::internal_file_format;
namespace ph = vdr::page_header;

namespace {

// A page taken from the cache, given back when the scope ends.
class page_ref {
 public:
  // Takes over one page already obtained from GetPage or AddPage; the caller must not call PutPage
  // for it as well.
  page_ref(TVDRPageManager& Manager, TVDRPage* Page) : manager_(Manager), page_(Page) {}
  // A copy would give the same page back twice.
  page_ref(const page_ref&) = delete;
  page_ref& operator=(const page_ref&) = delete;
  ~page_ref() { manager_.PutPage(page_); }
  TVDRPage* operator->() const { return page_; }
  uint8_t* data() const { return page_->GetPageData(); }
  // The number of the following page in the chain, or -1 on the last one.
  int32_t next() const { return vdr::get_le<int32_t>(page_->GetPageHeader() + ph::kNextPageNo); }
  // Changes the link in memory only; the caller sets FIsDirty afterwards, as SetFileSize does.
  void set_next(int32_t PageNo) const { vdr::put_le<int32_t>(page_->GetPageHeader() + ph::kNextPageNo, PageNo); }

 private:
  TVDRPageManager& manager_;
  TVDRPage* page_;
};

// Fills the header fields in the buffer and nothing else: the page is not marked dirty here. For
// uncompressed content of the transacted class both sizes must be equal, or ReadFileHeader rejects
// the file later.
void WriteFileHeader(uint8_t* Data, int32_t StoredSize, int32_t DecompressedSize, uint8_t Compression) {
  Data[ff::kHeaderSizeField] = ff::kHeaderSize;
  vdr::put_le<int32_t>(Data + ff::kStoredSize, StoredSize);
  vdr::put_le<int32_t>(Data + ff::kDecompressedSize, DecompressedSize);
  Data[ff::kCompression] = Compression;
}

// Links is the number of links followed before the chain failed; 0 also stands for a first page
// whose header holds impossible sizes.
[[noreturn]] void RaiseBrokenChain(int32_t Links) {
  throw EVDRException(20300, "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                      Links);
}

[[noreturn]] void RaiseDecompressionError() {
  throw EVDRException(20189, "Table file decompression error. Possible table corruption (%s)",
                      VDRCompressionGetLastError());
}

// Most bytes a chain can hold in this file: sizes read from the file are
// checked against it.
int64_t ChainCapacity(TVDRDiskPageManager& Manager) {
  // Widened to 64 bits before the multiplication, since the page count times the page size of a
  // large file can pass the 32-bit range.
  return static_cast<int64_t>(Manager.PagesInFile()) * Manager.GetPageDataSize();
}

// A size that fits in the chain's first page, just read from the file, needs
// no look at the file's length: that look is an fstat, and every table open
// reads a size. A longer size is checked against the length the file has
// now, so pages another process added count.
bool FitsFile(TVDRDiskPageManager& Manager, int64_t Size) {
  // A negative Size passes this test, so each caller deals with the sign itself.
  return Size <= Manager.GetPageDataSize() || Size <= ChainCapacity(Manager);
}

// The sizes and compression of the first page's file header, checked.
void ReadFileHeader(TVDRDiskPageManager& Manager, const uint8_t* Data, int32_t& Size, int32_t& DecompressedSize,
                    TVDRCompressionAlgorithm& CompressionAlgorithm) {
  // The values come from disk and later set buffer sizes and copy lengths, so they are checked
  // before any caller uses them.
  Size = vdr::get_le<int32_t>(Data + ff::kStoredSize);
  DecompressedSize = vdr::get_le<int32_t>(Data + ff::kDecompressedSize);
  const uint8_t compression = Data[ff::kCompression];
  // Compression numbers above acaPPM are refused before the cast to the enum. Without compression
  // the stored bytes are the content, so two different sizes mean a damaged header.
  if (Size < 0 || !FitsFile(Manager, Size) || DecompressedSize < 0 || compression > acaPPM ||
      (compression == acaNone && DecompressedSize != Size))
    RaiseBrokenChain(0);
  CompressionAlgorithm = static_cast<TVDRCompressionAlgorithm>(compression);
}

// Whether Size bytes after the file header fit in the first page.
bool FitsFirstPage(const TVDRDiskPageManager& Manager, int32_t Size) {
  // The first page loses kHeaderSize bytes to the file header. Taking 4000 data bytes per page and
  // a 10-byte header as an example, 3990 bytes still fit and 3991 do not.
  return Size <= Manager.GetPageDataSize() - ff::kHeaderSize;
}

}  // namespace

// ---------------------------------------------------------- transacted file

TVDRInternalDBTransactedAccessFile::TVDRInternalDBTransactedAccessFile(TVDRDiskPageManager& PageManager,
                                                                       uint16_t PageTypeID)
    : LPageManager(PageManager), FPageTypeID(PageTypeID) {}

void TVDRInternalDBTransactedAccessFile::CheckBound(const char* Operation) const {
  if (FStartPageNo == -1)
    throw EVDRException(30389, "Cannot perform this operation (%s) on closed internal file", Operation);
}

// Rounds up the pages needed for the file header plus Size bytes. With 4000 data bytes per page
// and a 10-byte header, 3990 gives 7999 / 4000 = 1 and 3991 gives 8000 / 4000 = 2. Size 0 still
// gives 1, because the header needs a page, and a negative Size counts as 0.
int32_t TVDRInternalDBTransactedAccessFile::PagesFor(int32_t Size) const {
  const int32_t d = LPageManager.GetPageDataSize();
  return (std::max(Size, 0) + ff::kHeaderSize + d - 1) / d;
}

// Leaves the object bound to a new, empty file of one page. An object that is already bound is
// refused, as its start page number would be lost.
void TVDRInternalDBTransactedAccessFile::CreateFile(int32_t SessionID) {
  if (FStartPageNo != -1)
    throw EVDRException(30383, "Cannot create internal file. File already exists. StartPageNo=%d", FStartPageNo);
  page_ref page(LPageManager, LPageManager.AddPage(SessionID, FPageTypeID));
  FStartPageNo = page->FPageNo;
  WriteFileHeader(page.data(), 0, 0, acaNone);
}

// Only binds the object: no page is read, so a wrong number shows up at the first access. Passing
// -1 keeps the present binding, which lets DeleteFile work on the file already open.
void TVDRInternalDBTransactedAccessFile::OpenFile(int32_t StartPageNo) {
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
}

void TVDRInternalDBTransactedAccessFile::DeleteFile(int32_t SessionID, int32_t StartPageNo) {
  OpenFile(StartPageNo);
  CheckBound("DeleteFile");
  int32_t pageNo = FStartPageNo;
  // A chain can visit every page of the file once; a longer walk is a cycle.
  for (int32_t links = 0; pageNo != -1; ++links) {
    // Raised instead of looping for ever when the links lead back into the chain.
    if (links > LPageManager.GetDbHeader().TotalPageCount) RaiseBrokenChain(links);
    int32_t next = -1;
    {
      // The link has to be read before the page is removed, and the inner scope gives the page
      // back to the cache before RemovePage is called for it.
      page_ref page(LPageManager, LPageManager.GetPage(SessionID, pageNo, FPageTypeID, true));
      next = page.next();
    }
    LPageManager.RemovePage(SessionID, pageNo);
    pageNo = next;
  }
  FStartPageNo = -1;
}

// Size is the number of bytes stored in the chain, DecompressedSize the number the reader gets;
// they are equal when nothing is compressed. FileWasChanged passes on the first page's FReloaded
// mark, so it speaks of that page alone.
void TVDRInternalDBTransactedAccessFile::GetFileSize(int32_t SessionID, int32_t& Size, int32_t& DecompressedSize,
                                                     TVDRCompressionAlgorithm& CompressionAlgorithm,
                                                     bool& FileWasChanged, bool SyncronizeAllowed) {
  CheckBound("GetSize");
  page_ref page(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, SyncronizeAllowed));
  ReadFileHeader(LPageManager, page.data(), Size, DecompressedSize, CompressionAlgorithm);
  FileWasChanged = page->FReloaded;
}

// Returns the size of the content after decompression, not the space it takes in the chain.
int32_t TVDRInternalDBTransactedAccessFile::GetSize(int32_t SessionID) {
  int32_t size = 0, decompressed = 0;
  TVDRCompressionAlgorithm algorithm = acaNone;
  bool changed = false;
  GetFileSize(SessionID, size, decompressed, algorithm, changed, true);
  return decompressed;
}

// Follows n links from the start page, so n = 0 gives the first page itself. The page returned is
// still taken: the caller must give it back with PutPage or hand it to a page_ref.
TVDRPage* TVDRInternalDBTransactedAccessFile::GoToPage(int32_t SessionID, int32_t n, bool SynchronizeAllowed) {
  TVDRPage* page = LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, SynchronizeAllowed);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t next = vdr::get_le<int32_t>(page->GetPageHeader() + ph::kNextPageNo);
    // Given back before the link is tested, so a broken chain raises without leaving this page
    // taken. The link was copied out first.
    LPageManager.PutPage(page);
    if (next == -1) RaiseBrokenChain(i);
    page = LPageManager.GetPage(SessionID, next, FPageTypeID, SynchronizeAllowed);
  }
  return page;
}

// Brings the chain to the length NewSize needs and then writes the header. Content is not touched,
// so WriteFile copies the bytes afterwards. NewSize is the stored, possibly compressed size.
void TVDRInternalDBTransactedAccessFile::SetFileSize(int32_t SessionID, int32_t NewSize, int32_t DecompressedSize,
                                                     TVDRCompressionAlgorithm CompressionAlgorithm) {
  CheckBound("SetSize");
  page_ref first(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, true));
  const int32_t stored = vdr::get_le<int32_t>(first.data() + ff::kStoredSize);
  // The old size decides how far GoToPage walks, so an impossible one is stopped here.
  if (!FitsFile(LPageManager, stored)) RaiseBrokenChain(0);
  // A negative stored size tells nothing about the chain's length. Using NewSize instead makes
  // both page counts equal, so the chain is left as it is and only the header is rewritten.
  const int32_t oldPages = PagesFor(stored < 0 ? NewSize : stored);
  const int32_t newPages = PagesFor(NewSize);
  if (newPages > oldPages) {
    // Starts at the present last page and appends one page at a time. The link to the new page is
    // set and marked dirty while the old last page is still taken; only then is that page given
    // back and the new one becomes last.
    TVDRPage* last = GoToPage(SessionID, oldPages - 1, true);
    for (int32_t i = oldPages; i < newPages; ++i) {
      TVDRPage* added = LPageManager.AddPage(SessionID, FPageTypeID);
      vdr::put_le<int32_t>(last->GetPageHeader() + ph::kNextPageNo, added->FPageNo);
      last->FIsDirty = true;
      LPageManager.PutPage(last);
      last = added;
    }
    LPageManager.PutPage(last);
  } else if (newPages < oldPages) {
    // newPages is at least 1, since the header alone needs a page, so the index is never negative.
    // A link of -1 makes this page the last of the chain.
    page_ref last(LPageManager, GoToPage(SessionID, newPages - 1, true));
    last.set_next(-1);
    last->FIsDirty = true;
  }
  // Comes after the chain has its new length: if adding a page raises, the header in the first
  // page still holds the old sizes.
  WriteFileHeader(first.data(), NewSize, DecompressedSize, CompressionAlgorithm);
  first->FIsDirty = true;
}

// Moves Count stored bytes between Buffer and the chain, in either direction. The first page
// starts after the file header, the later ones at their first data byte: with 4000 data bytes per
// page and a 10-byte header, 5000 bytes go as 3990 and then 1010. A Count of 0 takes no page at
// all. Writing never lengthens the chain, so SetFileSize must run first.
void TVDRInternalDBTransactedAccessFile::CopyChain(int32_t SessionID, uint8_t* Buffer, int32_t Count, bool Write,
                                                   bool SynchronizeAllowed) {
  const int32_t d = LPageManager.GetPageDataSize();
  int32_t pageNo = FStartPageNo, offset = ff::kHeaderSize, done = 0;
  // Only a walk past its first page can meet a page twice: most files are
  // one page, and their reads keep no set.
  std::set<int32_t> visited;
  for (int32_t links = 0; done < Count; ++links) {
    // The start page enters the set when the second page is reached, so a link back to the start
    // is caught too.
    if (links == 1) visited.insert(FStartPageNo);
    if (links > 0 && pageNo != -1 && !visited.insert(pageNo).second) RaiseBrokenChain(links);
    // The chain ended before Count bytes were moved. For a write this means the chain is shorter
    // than its size says; for a read the error reports how many bytes were found.
    if (pageNo == -1) {
      if (Write) RaiseBrokenChain(links);
      throw EVDRException(30388, "Cannot read internal file. FileSize=%d. ReadSize=%d", done, Count);
    }
    page_ref page(LPageManager, LPageManager.GetPage(SessionID, pageNo, FPageTypeID, SynchronizeAllowed));
    const int32_t chunk = std::min(d - offset, Count - done);
    if (Write) {
      // A file rewritten whole after a small change (the table list after
      // each new table) keeps most pages as they were: only a changed page
      // goes to the file again at the commit. The first page always does, as
      // SetFileSize wrote its header: its state tells other processes that
      // the file changed.
      if (std::memcmp(page.data() + offset, Buffer + done, static_cast<size_t>(chunk)) != 0) {
        std::memcpy(page.data() + offset, Buffer + done, static_cast<size_t>(chunk));
        page->FIsDirty = true;
      }
    } else {
      std::memcpy(Buffer + done, page.data() + offset, static_cast<size_t>(chunk));
    }
    done += chunk;
    offset = 0;
    // Read while the page is still taken; page_ref gives it back at the end of this pass.
    pageNo = page.next();
  }
}

// Copies the first Count bytes of the content; a Count below the file size is allowed, a greater
// one raises. The header is read first because it tells whether the bytes can be copied straight
// from the chain.
void TVDRInternalDBTransactedAccessFile::ReadFile(int32_t SessionID, void* Buffer, int32_t Count,
                                                  bool SynchronizeAllowed) {
  CheckBound("ReadFile");
  int32_t size = 0, decompressed = 0;
  TVDRCompressionAlgorithm algorithm = acaNone;
  bool changed = false;
  GetFileSize(SessionID, size, decompressed, algorithm, changed, SynchronizeAllowed);
  if (Count < 0 || decompressed < Count)
    throw EVDRException(30387, "Cannot read internal file. FileSize=%d. ReadSize=%d", decompressed, Count);
  if (algorithm == acaNone) {
    CopyChain(SessionID, static_cast<uint8_t*>(Buffer), Count, false, SynchronizeAllowed);
    return;
  }
  // Compressed content cannot be read in part: the whole stored stream is fetched and
  // decompressed, even for a small Count.
  std::vector<uint8_t> stored(static_cast<size_t>(size));
  CopyChain(SessionID, stored.data(), size, false, SynchronizeAllowed);
  const std::vector<uint8_t> plain = Decompress(algorithm, stored, decompressed);
  // The header promised enough bytes, but the decompressed result is what gets copied, so its real
  // length is checked as well.
  if (plain.size() < static_cast<size_t>(Count)) RaiseDecompressionError();
  if (Count > 0) std::memcpy(Buffer, plain.data(), static_cast<size_t>(Count));
}

std::vector<uint8_t> TVDRInternalDBTransactedAccessFile::ReadAll(int32_t SessionID, bool SynchronizeAllowed) {
  std::vector<uint8_t> content;
  ReadAll(SessionID, SynchronizeAllowed, content);
  return content;
}

void TVDRInternalDBTransactedAccessFile::ReadAll(int32_t SessionID, bool SynchronizeAllowed,
                                                 std::vector<uint8_t>& Content) {
  // Without known content to compare with, the call reads the file every time, so its result
  // carries no news.
  ReadAllUnlessHolds(SessionID, SynchronizeAllowed, nullptr, Content);
}

// Reads the whole content unless Known already equals it. False means equal, with Content left
// untouched; true means Content was filled. The comparison is made only for uncompressed files
// that fit in the first page, so for others true does not prove a change.
bool TVDRInternalDBTransactedAccessFile::ReadAllUnlessHolds(int32_t SessionID, bool SynchronizeAllowed,
                                                            const std::vector<uint8_t>* Known,
                                                            std::vector<uint8_t>& Content) {
  CheckBound("ReadFile");
  int32_t size = 0, decompressed = 0;
  TVDRCompressionAlgorithm algorithm = acaNone;
  bool whole = false;
  {
    // Every table open reads its counters, a file of one page: its bytes
    // come with the header from the one page taken (and checked) here.
    page_ref first(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, SynchronizeAllowed));
    ReadFileHeader(LPageManager, first.data(), size, decompressed, algorithm);
    whole = FitsFirstPage(LPageManager, size);
    const uint8_t* stored = first.data() + ff::kHeaderSize;
    // The sizes are compared first, which keeps std::equal within the stored bytes.
    if (whole && algorithm == acaNone && Known != nullptr && Known->size() == static_cast<size_t>(size) &&
        std::equal(Known->begin(), Known->end(), stored))
      return false;
    // Copied inside the scope because stored points into the page, which is given back when the
    // scope ends.
    if (whole) Content.assign(stored, stored + size);
  }
  // Longer files are walked from the start page again, since CopyChain does its own paging.
  if (!whole) {
    Content.resize(static_cast<size_t>(size));
    CopyChain(SessionID, Content.data(), size, false, SynchronizeAllowed);
  }
  if (algorithm == acaNone) return true;
  // Content holds the stored bytes up to here; Decompress builds a separate vector from them,
  // which then replaces it.
  Content = Decompress(algorithm, Content, decompressed);
  // A whole read must give exactly the size in the header, while ReadFile accepts a result that
  // merely covers its Count.
  if (Content.size() != static_cast<size_t>(decompressed)) RaiseDecompressionError();
  return true;
}

// DecompressedSize is the size expected from the file header. The result is as long as plainSize
// says after the call, so callers compare it with what they need.
std::vector<uint8_t> TVDRInternalDBTransactedAccessFile::Decompress(TVDRCompressionAlgorithm Algorithm,
                                                                    const std::vector<uint8_t>& Stored,
                                                                    int32_t DecompressedSize) {
  TVDRCompressedBuffer plain;
  int32_t plainSize = DecompressedSize;
  if (!VDRInternalDecompressBuffer(Algorithm, Stored.data(), static_cast<int32_t>(Stored.size()), plain, plainSize))
    RaiseDecompressionError();
  return {plain.get(), plain.get() + plainSize};
}

// Replaces the whole content. Data is compressed first, because the stored size decides how many
// pages are needed; Count goes into the header as the decompressed size.
void TVDRInternalDBTransactedAccessFile::WriteFile(int32_t SessionID, const void* Buffer, int32_t Count,
                                                   TVDRCompressionAlgorithm Algorithm, uint8_t CompressionMode) {
  CheckBound("WriteFile");
  const uint8_t* stored = static_cast<const uint8_t*>(Buffer);
  int32_t storedSize = Count;
  TVDRCompressedBuffer packed;
  if (Algorithm != acaNone) {
    if (!VDRInternalCompressBuffer(Algorithm, CompressionMode, Buffer, Count, packed, storedSize))
      throw EVDRException(20187, "Table file compression error");
    stored = packed.get();
  }
  // The short way needs both the new and the held content to fit in the first page. When
  // WriteFirstPageOnly returns false it has changed nothing, so the general way can start afresh.
  if (FitsFirstPage(LPageManager, storedSize) && WriteFirstPageOnly(SessionID, stored, storedSize, Count, Algorithm))
    return;
  // The order matters: the chain must have its new length before CopyChain runs, as a write that
  // meets the end of the chain raises.
  SetFileSize(SessionID, storedSize, Count, Algorithm);
  // The cast is needed because CopyChain serves both directions; with Write set it only reads from
  // the buffer.
  CopyChain(SessionID, const_cast<uint8_t*>(stored), storedSize, true, true);
}

// A file of one page that stays one page (every insert writes the table's
// counters so) is written through the one page taken, as resizing and then
// copying would leave it.
bool TVDRInternalDBTransactedAccessFile::WriteFirstPageOnly(int32_t SessionID, const uint8_t* Stored,
                                                            int32_t StoredSize, int32_t DecompressedSize,
                                                            TVDRCompressionAlgorithm Algorithm) {
  page_ref first(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, true));
  const int32_t held = vdr::get_le<int32_t>(first.data() + ff::kStoredSize);
  if (!FitsFile(LPageManager, held)) RaiseBrokenChain(0);
  // The held content spans several pages, so the chain has to be shortened by SetFileSize. A
  // negative held size does not stop the write: the header is simply replaced.
  if (held >= 0 && !FitsFirstPage(LPageManager, held)) return false;
  WriteFileHeader(first.data(), StoredSize, DecompressedSize, Algorithm);
  if (StoredSize > 0) std::memcpy(first.data() + ff::kHeaderSize, Stored, static_cast<size_t>(StoredSize));
  first->FIsDirty = true;
  return true;
}

// Turns the start page into the first page of an empty file, whatever it held before.
void TVDRInternalDBTransactedAccessFile::InitFileHeader(int32_t SessionID) {
  if (FStartPageNo == -1) throw EVDRException(20301, "Invalid page number");
  const bool ignored = LPageManager.FIgnoreCRCErrors;
  // The old content is about to be replaced, so a checksum error in it must not prevent the page
  // from being taken. The setting belongs to the shared page manager and is put back on every way
  // out.
  LPageManager.FIgnoreCRCErrors = true;
  const vdr::scope_exit restore([&] { LPageManager.FIgnoreCRCErrors = ignored; });
  // Asked for as ptAny because the page gets its proper type only below. Declared after restore,
  // the page is given back before the CRC setting returns to its old value.
  page_ref page(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, ph::ptAny, true));
  page->InitHeader();
  page->SetPageType(FPageTypeID);
  page.data()[ff::kHeaderSizeField] = ff::kHeaderSize;
  vdr::put_le<int32_t>(page.data() + ff::kStoredSize, 0);
  page.data()[ff::kCompression] = 0;
}

bool TVDRInternalDBTransactedAccessFile::FitsInFirstPage(int32_t Size) const {
  return FitsFirstPage(LPageManager, Size);
}

// The whole file is represented by byte 0 of its start page, the same byte the direct-access class
// uses. The result tells whether the lock was obtained.
bool TVDRInternalDBTransactedAccessFile::LockFile() {
  CheckBound("LockFile");
  return LPageManager.LockPageByte(FStartPageNo, 0);
}

bool TVDRInternalDBTransactedAccessFile::UnlockFile() {
  CheckBound("UnlockFile");
  return LPageManager.UnlockPageByte(FStartPageNo, 0);
}

// ------------------------------------------------------- direct-access file

TVDRInternalDBDirectAccessFile::TVDRInternalDBDirectAccessFile(TVDRDiskPageManager& PageManager,
                                                               uint16_t PageTypeID)
    : LPageManager(PageManager), FPageTypeID(PageTypeID) {}

void TVDRInternalDBDirectAccessFile::CheckBound(const char* Operation) const {
  if (FStartPageNo == -1)
    throw EVDRException(20156, "Cannot perform this operation (%s) on closed internal file", Operation);
}

// Builds the chain at its full length at once, as writes in this class cannot lengthen a file.
// FFilePages is not filled here, so OpenFile must follow before reading, writing or locking bytes.
void TVDRInternalDBDirectAccessFile::CreateFile(int32_t Size) {
  if (FStartPageNo != -1)
    throw EVDRException(20157, "Cannot create internal file. File already exists. StartPageNo=%d", FStartPageNo);
  const int32_t d = LPageManager.GetPageDataSize();
  const int32_t pages = (std::max(Size, 0) + ff::kHeaderSize + d - 1) / d;
  constexpr int32_t session = TVDRDiskPageManager::kEngineSessionID;
  TVDRPage* page = LPageManager.AddPage(session, FPageTypeID);
  // Encryption is switched off for each page of the file, whose content is later moved in pieces
  // by byte offset.
  page->FEncryptionEnabled = false;
  FStartPageNo = page->FPageNo;
  WriteFileHeader(page->GetPageData(), Size, 0, 0);
  for (int32_t i = 1; i < pages; ++i) {
    TVDRPage* added = LPageManager.AddPage(session, FPageTypeID);
    added->FEncryptionEnabled = false;
    // The new page is linked before its predecessor is given back, so at most two pages are taken
    // at a time.
    vdr::put_le<int32_t>(page->GetPageHeader() + ph::kNextPageNo, added->FPageNo);
    LPageManager.PutPage(page);
    page = added;
  }
  LPageManager.PutPage(page);
  FFileSize = Size;
}

// Reads a page's header and makes sure the page is of this file's type. With SkipFirstByte, byte 0
// is not read, the byte LockFile locks on a start page; Header[0] then keeps what the caller put
// there.
void TVDRInternalDBDirectAccessFile::ReadPageHeader(int32_t PageNo, uint8_t* Header, bool SkipFirstByte) {
  const int32_t skip = SkipFirstByte ? 1 : 0;
  LPageManager.ReadPageRegion(Header + skip, PageNo, skip, ph::kSize - skip);
  const uint16_t type = vdr::get_le<uint16_t>(Header + ph::kPageType);
  if (type != FPageTypeID)
    throw EVDRException(20155, "Invalid PageType found: %d but expecting: %d", type, static_cast<int32_t>(FPageTypeID));
}

// Goes to the file on each call, so a size changed since OpenFile is seen, unlike FFileSize, which
// is a copy.
int32_t TVDRInternalDBDirectAccessFile::ReadStoredSize() {
  uint8_t header[ff::kHeaderSize];
  LPageManager.ReadPageRegion(header, FStartPageNo, ph::kSize, ff::kHeaderSize);
  const int32_t size = vdr::get_le<int32_t>(header + ff::kStoredSize);
  if (size < 0 || !FitsFile(LPageManager, size)) RaiseBrokenChain(0);
  return size;
}

// Walks the chain once and keeps its page numbers, so that Locate can find a position without
// following links. Pages linked later are not seen until the file is opened again.
void TVDRInternalDBDirectAccessFile::OpenFile(int32_t StartPageNo) {
  FStartPageNo = StartPageNo;
  FFilePages.clear();
  try {
    FFileSize = ReadStoredSize();
    const int32_t d = LPageManager.GetPageDataSize();
    const int32_t expected = (FFileSize + ff::kHeaderSize + d - 1) / d;
    uint8_t header[ph::kSize] = {};
    int32_t pageNo = StartPageNo;
    // Stops at the page count the size calls for, even if the last page has a link. A chain that
    // ends early is accepted here.
    for (int32_t i = 0; i < expected && pageNo != -1; ++i) {
      // A page number met twice means the links form a cycle.
      if (std::find(FFilePages.begin(), FFilePages.end(), pageNo) != FFilePages.end()) RaiseBrokenChain(i);
      ReadPageHeader(pageNo, header, true);
      FFilePages.push_back(pageNo);
      pageNo = vdr::get_le<int32_t>(header + ph::kNextPageNo);
      // When the size calls for several pages but the first has no successor, the size is cut to
      // what one page holds. With 4000 data bytes per page and a 10-byte header, a stored size of
      // 9000 becomes 3990.
      if (pageNo == -1 && i == 0 && expected > 1) FFileSize = d - ff::kHeaderSize;
    }
  } catch (...) {
    // A failed open leaves the object closed, so later calls are stopped by CheckBound.
    FStartPageNo = -1;
    throw;
  }
}

void TVDRInternalDBDirectAccessFile::DeleteFile(int32_t StartPageNo) {
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
  CheckBound("DeleteFile");
  uint8_t header[ph::kSize] = {};
  int32_t pageNo = FStartPageNo;
  for (int32_t links = 0; pageNo != -1; ++links) {
    if (links > LPageManager.GetDbHeader().TotalPageCount) RaiseBrokenChain(links);
    // The header is read before the page is removed, because it holds the only link to the next
    // one.
    ReadPageHeader(pageNo, header, true);
    LPageManager.RemovePage(TVDRDiskPageManager::kEngineSessionID, pageNo);
    pageNo = vdr::get_le<int32_t>(header + ph::kNextPageNo);
  }
  FStartPageNo = -1;
  FFilePages.clear();
}

int32_t TVDRInternalDBDirectAccessFile::GetSize() {
  CheckBound("GetSize");
  return ReadStoredSize();
}

// Turns a file position into a page number and an offset from the start of that page, page header
// included. With 4000 data bytes per page and a 10-byte file header, position 3989 is the last
// byte of the first page, and 3990 gives index 1 and offset kSize.
void TVDRInternalDBDirectAccessFile::Locate(int32_t Position, int32_t& PageNo, int32_t& Offset) const {
  if (Position < 0 || Position > FFileSize)
    throw EVDRException(20159, "Seek position bigger than file size. FileSize=%d. Position=%d", FFileSize, Position);
  const int32_t d = LPageManager.GetPageDataSize();
  const size_t index = static_cast<size_t>((Position + ff::kHeaderSize) / d);
  // The page list can be shorter than the size calls for, when OpenFile met an early end of the
  // chain.
  if (index >= FFilePages.size()) throw EVDRException(10471, "Invalid PageNo = %d", -1);
  PageNo = FFilePages[index];
  Offset = ph::kSize + (Position + ff::kHeaderSize) % d;
}

// Moves Count bytes page by page, starting where Locate points. With 4000 data bytes per page and
// a 10-byte header, 30 bytes from position 3980 go as 10 at the end of the first page and 20 at
// the start of the second. Position is checked even when Count is 0.
void TVDRInternalDBDirectAccessFile::Transfer(uint8_t* Buffer, int32_t Count, int32_t Position, bool Write) {
  int32_t pageNo = 0, offset = 0;
  Locate(Position, pageNo, offset);
  const int32_t pageSize = ph::kSize + LPageManager.GetPageDataSize();
  size_t index = static_cast<size_t>((Position + ff::kHeaderSize) / LPageManager.GetPageDataSize());
  uint8_t header[ph::kSize];
  for (int32_t done = 0; done < Count;) {
    // Checks the page type before any data of the page is read or written.
    ReadPageHeader(pageNo, header, false);
    const int32_t chunk = std::min(pageSize - offset, Count - done);
    if (Write)
      LPageManager.WritePageRegion(Buffer + done, pageNo, offset, chunk);
    else
      LPageManager.ReadPageRegion(Buffer + done, pageNo, offset, chunk);
    done += chunk;
    // Later pages have no file header, so their data begins right after the page header.
    offset = ph::kSize;
    if (++index >= FFilePages.size()) {
      if (done < Count && Write)
        throw EVDRException(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d", FFileSize,
                            Position, Count);
      // A read that runs past the last known page succeeds, with the rest of the buffer set to
      // zero; a write in the same place raises.
      if (done < Count) std::memset(Buffer + done, 0, static_cast<size_t>(Count - done));
      return;
    }
    pageNo = FFilePages[index];
  }
}

void TVDRInternalDBDirectAccessFile::ReadBuffer(void* Buffer, int32_t Count, int32_t Position) {
  CheckBound("DirectReadBuffer");
  Transfer(static_cast<uint8_t*>(Buffer), Count, Position, false);
}

void TVDRInternalDBDirectAccessFile::WriteBuffer(const void* Buffer, int32_t Count, int32_t Position) {
  CheckBound("DirectWriteBuffer");
  // The limit is the size now in the file, not the copy from OpenFile. The sum is made in 64 bits
  // so that a large Position plus Count cannot wrap round and pass.
  const int32_t stored = ReadStoredSize();
  if (Count < 0 || static_cast<int64_t>(Position) + Count > stored)
    throw EVDRException(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d", stored, Position,
                        Count);
  Transfer(static_cast<uint8_t*>(const_cast<void*>(Buffer)), Count, Position, true);
}

bool TVDRInternalDBDirectAccessFile::LockFile() {
  CheckBound("LockFile");
  return LPageManager.LockPageByte(FStartPageNo, 0);
}

bool TVDRInternalDBDirectAccessFile::UnlockFile() {
  CheckBound("UnlockFile");
  return LPageManager.UnlockPageByte(FStartPageNo, 0);
}

// Locks the byte at its own place in its page. Locate's offsets start after the page header, so
// such a lock does not meet byte 0, which LockFile uses.
bool TVDRInternalDBDirectAccessFile::LockByte(int32_t ByteNo) {
  CheckBound("LockByte");
  int32_t pageNo = 0, offset = 0;
  Locate(ByteNo, pageNo, offset);
  return LPageManager.LockPageByte(pageNo, offset);
}

bool TVDRInternalDBDirectAccessFile::UnlockByte(int32_t ByteNo) {
  CheckBound("UnlockByte");
  int32_t pageNo = 0, offset = 0;
  Locate(ByteNo, pageNo, offset);
  return LPageManager.UnlockPageByte(pageNo, offset);
}

bool TVDRInternalDBDirectAccessFile::IsByteLocked(int32_t ByteNo) {
  CheckBound("IsByteLocked");
  int32_t pageNo = 0, offset = 0;
  Locate(ByteNo, pageNo, offset);
  return LPageManager.IsPageByteLocked(pageNo, offset);
}

// Splits a byte range at page borders and calls Part with page number, offset and length for each
// piece, stopping at the first false. With 4000 data bytes per page and a 10-byte header, 30 bytes
// from 3980 give pieces of 10 and 20. Returns true if no piece was refused, also for an empty
// range.
bool TVDRInternalDBDirectAccessFile::EachPagePart(
    int32_t ByteNo, int32_t ByteCount, const std::function<bool(int32_t, int32_t, int32_t)>& Part) const {
  const int32_t d = LPageManager.GetPageDataSize();
  for (int32_t at = ByteNo, last = ByteNo + ByteCount - 1; at <= last;) {
    int32_t pageNo = 0, offset = 0;
    Locate(at, pageNo, offset);
    const int32_t onPage = std::min(last - at + 1, d - (at + ff::kHeaderSize) % d);
    if (!Part(pageNo, offset, onPage)) return false;
    at += onPage;
  }
  return true;
}

bool TVDRInternalDBDirectAccessFile::IsRegionLocked(int32_t ByteNo, int32_t ByteCount) {
  CheckBound("IsRegionLocked");
  if (ByteCount <= 0) return false;
  // Both negations belong together: a locked piece makes Part return false, which ends the walk,
  // and the outer one turns that into true.
  return !EachPagePart(ByteNo, ByteCount, [this](int32_t PageNo, int32_t Offset, int32_t Count) {
    return !LPageManager.IsPageRegionLocked(PageNo, Offset, Count);
  });
}

// Takes the whole region or nothing: if one piece is refused, the pieces already locked are
// released and false is returned. An empty region counts as locked.
bool TVDRInternalDBDirectAccessFile::LockRegion(int32_t ByteNo, int32_t ByteCount) {
  CheckBound("LockRegion");
  if (ByteCount <= 0) return true;
  std::vector<std::array<int32_t, 3>> taken;
  const bool all = EachPagePart(ByteNo, ByteCount, [&](int32_t PageNo, int32_t Offset, int32_t Count) {
    if (!LPageManager.LockPageRegion(PageNo, Offset, Count)) return false;
    taken.push_back({PageNo, Offset, Count});
    return true;
  });
  // A part held elsewhere: what was taken goes back.
  if (!all)
    for (const auto& [pageNo, offset, count] : taken) LPageManager.UnlockPageRegion(pageNo, offset, count);
  return all;
}

bool TVDRInternalDBDirectAccessFile::UnlockRegion(int32_t ByteNo, int32_t ByteCount) {
  CheckBound("UnlockRegion");
  if (ByteCount <= 0) return true;
  bool all = true;
  EachPagePart(ByteNo, ByteCount, [&](int32_t PageNo, int32_t Offset, int32_t Count) {
    // The unlock call stands before && so that it runs even after an earlier failure. Part returns
    // true each time for the same reason: the remaining pieces must still be released.
    all = LPageManager.UnlockPageRegion(PageNo, Offset, Count) && all;
    return true;
  });
  return all;
}
