/*
 * Passes the calls on a dataset's BLOB field stream to the stream the cursor keeps, and reports a
 * finished change back to the dataset. The constructor gets the inner stream from
 * InternalCreateBlobStream(), and from then on each access first asks Live() whether the cursor
 * still holds it. Once it is gone, reads, writes and sizes give 0. Closing reads the modified mark
 * set by Write() and SetSize(), has the dataset close the BLOB and then calls BlobChanged().
 */
#include "engine/access/VDRBLOBStream.h"

#include "engine/access/VDRDataSet.h"
#include "engine/access/VDRLocalBLOBStream.h"
#include "engine/foundation/VDRCompressedBLOBStream.h"
#include "engine/foundation/VDRError.h"
#include "platform/db/Field.h"

TVDRBLOBStream::TVDRBLOBStream(TField& Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(static_cast<TVDRDataSet&>(*Field.DataSet())) {
  if (Mode != bmRead && FDataSet.ReadOnly()) throw EVDRException(10106, "Dataset is in read only mode");
  FBLOBStream = static_cast<TVDRLocalBLOBStream*>(FDataSet.InternalCreateBlobStream(Field, Mode));
  if (FBLOBStream == nullptr) return;
  FBlockSize = FBLOBStream->FBlockSize;
  // bmWrite replaces the value, while bmReadWrite keeps it. Truncate() ends in SetSize(), which
  // sets the modified mark, so a stream opened with bmWrite and closed without a write still
  // counts as a change.
  if (Mode == bmWrite) Truncate();
}

TVDRBLOBStream::~TVDRBLOBStream() {
  bool changed = false;
  try {
    changed = CloseBLOB();
  } catch (...) {
    // The caller unwinds with an error of its own; the cursor keeps this
    // failure and refuses the Post.
  }
  if (!changed) return;
  try {
    FDataSet.BlobChanged(FField);
  } catch (const std::exception& e) {
    db::handle_exception(e);
  }
}

void TVDRBLOBStream::Close() {
  if (CloseBLOB()) FDataSet.BlobChanged(FField);
}

bool TVDRBLOBStream::CloseBLOB() {
  TVDRLocalBLOBStream* blob = Live();
  // Cleared before anything can throw, so a second Close() or the destructor finds no stream and
  // does not close the BLOB twice.
  FBLOBStream = nullptr;
  if (blob == nullptr) return false;
  // The mark is read first, because CloseBlob() ends the inner stream.
  FModified = blob->Changed();
  FDataSet.CloseBlob(FField);
  return FModified;
}

TVDRLocalBLOBStream* TVDRBLOBStream::Live() const {
  const TVDRCursor* cursor = FDataSet.Handle();
  if (FBLOBStream == nullptr || cursor == nullptr) return nullptr;
  // Compares addresses only: FBLOBStream may point to a stream already freed and must not be
  // followed before it is found here.
  for (const auto& open : cursor->FBLOBStreams)
    if (open.get() == FBLOBStream) return FBLOBStream;
  return nullptr;
}

int64_t TVDRBLOBStream::Read(void* Buffer, int64_t Count) {
  TVDRLocalBLOBStream* blob = Live();
  return blob == nullptr ? 0 : blob->Read(Buffer, Count);
}

int64_t TVDRBLOBStream::Write(const void* Buffer, int64_t Count) {
  TVDRLocalBLOBStream* blob = Live();
  if (blob == nullptr) return 0;
  const int64_t written = blob->Write(Buffer, Count);
  if (written > 0) blob->FModified = true;
  return written;
}

int64_t TVDRBLOBStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  TVDRLocalBLOBStream* blob = Live();
  return blob == nullptr ? 0 : blob->Seek(Offset, Origin);
}

void TVDRBLOBStream::SetSize(int64_t NewSize) {
  TVDRLocalBLOBStream* blob = Live();
  if (blob == nullptr) return;
  blob->SetSize(NewSize);
  // Counts as a change only when the inner stream really took the new size.
  if (blob->GetSize() == NewSize) blob->FModified = true;
}

int64_t TVDRBLOBStream::GetSize() {
  TVDRLocalBLOBStream* blob = Live();
  return blob == nullptr ? 0 : blob->GetSize();
}

bool TVDRBLOBStream::SharedValue(std::shared_ptr<const void>& Owner, const uint8_t*& Data) {
  TVDRLocalBLOBStream* blob = Live();
  auto* value = blob == nullptr ? nullptr : dynamic_cast<TVDRCompressedBLOBStream*>(&blob->TemporaryStream());
  return value != nullptr && value->SharedValue(Owner, Data);
}

bool TVDRBLOBStream::WholeValue(const uint8_t*& Data, int64_t& Size) {
  std::shared_ptr<const void> owner;
  if (!SharedValue(owner, Data)) return false;
  Size = GetSize();
  return true;
}

int64_t TVDRBLOBStream::GetCompressedSize() {
  TVDRLocalBLOBStream* blob = Live();
  auto* compressed = blob == nullptr ? nullptr : dynamic_cast<TVDRCompressedBLOBStream*>(&blob->TemporaryStream());
  return compressed == nullptr ? 0 : compressed->GetCompressedSize();
}
