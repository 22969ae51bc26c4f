/*
 * Guards changes to a BLOB field's bytes: a stream opened for reading refuses them, and another is
 * marked modified before the inner stream is touched, so a call that throws leaves both marks set.
 */
#include "engine/access/VDRLocalBLOBStream.h"

#include "engine/foundation/VDRError.h"

TVDRLocalBLOBStream::TVDRLocalBLOBStream(std::unique_ptr<TVDRStream> TemporaryStream, TVDRCursor& Cursor,
                                         TVDRBLOBOpenMode OpenMode, int32_t FieldNo)
    : FOpenMode(OpenMode), FFieldNo(FieldNo), FCursor(&Cursor), FTemporaryStream(std::move(TemporaryStream)) {}

int64_t TVDRLocalBLOBStream::Write(const void* Buffer, int64_t Count) {
  if (FOpenMode == bomRead) throw EVDRException(10115, "Cannot write to read only stream");
  FModified = true;
  try {
    return FTemporaryStream->Write(Buffer, Count);
  } catch (...) {
    // Stays set, so Changed() remains false even when later writes succeed.
    FWriteFailed = true;
    throw;
  }
}

void TVDRLocalBLOBStream::SetSize(int64_t NewSize) {
  if (FOpenMode == bomRead) throw EVDRException(10116, "Cannot write to read only stream");
  FModified = true;
  try {
    FTemporaryStream->SetSize(NewSize);
  } catch (...) {
    FWriteFailed = true;
    throw;
  }
}
