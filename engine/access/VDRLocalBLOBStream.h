#pragma once
// The engine-side stream of one BLOB field of one cursor: the field's bytes
// in a stream the storage engine supplies, refused for writing when opened
// for reading only.

#include <cstdint>
#include <memory>

#include "engine/foundation/VDRStream.h"
#include "engine/storage/tables/VDRCursor.h"

class TVDRLocalBLOBStream : public TVDRStream {
 public:
  TVDRLocalBLOBStream(std::unique_ptr<TVDRStream> TemporaryStream, TVDRCursor& Cursor, TVDRBLOBOpenMode OpenMode,
                      int32_t FieldNo);

  int64_t Read(void* Buffer, int64_t Count) override { return FTemporaryStream->Read(Buffer, Count); }
  // 10115 for a stream opened for reading.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FTemporaryStream->Seek(Offset, Origin); }
  // 10116 for a stream opened for reading.
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override { return FTemporaryStream->GetSize(); }

  bool IsWriteMode() const { return FOpenMode != bomRead; }
  // Contents cut short by a failed write never replace the record's value.
  bool Changed() const { return FModified && !FWriteFailed; }
  TVDRStream& TemporaryStream() const { return *FTemporaryStream; }

  TVDRBLOBOpenMode FOpenMode;
  int32_t FFieldNo;
  TVDRCursor* FCursor;
  int32_t FPosition = 0;

 private:
  std::unique_ptr<TVDRStream> FTemporaryStream;
  bool FWriteFailed = false;
};
