#pragma once
// The stream a dataset hands out for one BLOB field of its active record.
// Every byte goes to the cursor's engine-side stream; closing it puts
// written contents into the record buffer.

#include <cstdint>
#include <memory>

#include "engine/foundation/VDRStream.h"
#include "platform/db/DB.h"
#include "platform/db/DBTypes.h"

class TField;
class TVDRDataSet;
class TVDRLocalBLOBStream;

class TVDRBLOBStream : public TVDRStream, public db::closable_stream, public db::whole_value_stream {
 public:
  // 10106 when Mode writes and the dataset is read-only.
  TVDRBLOBStream(TField& Field, TBlobStreamMode Mode);
  // Closes a stream left open, without raising: a failure there leaves the
  // record without the contents, and its Post is refused.
  ~TVDRBLOBStream() override;
  TVDRBLOBStream(const TVDRBLOBStream&) = delete;
  TVDRBLOBStream& operator=(const TVDRBLOBStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override;
  void Truncate() { SetSize(Position()); }
  // Bytes the BLOB takes compressed; 0 without an engine-side stream.
  int64_t GetCompressedSize();
  // Whether an engine-side stream stands behind this one.
  bool HasBLOB() { return Live() != nullptr; }
  // The whole value in place when the engine shares its stored bytes (an
  // uncompressed value read): their keeper and first byte; false otherwise.
  bool SharedValue(std::shared_ptr<const void>& Owner, const uint8_t*& Data);
  // The shared value in place; the stream keeps it while it is open.
  bool WholeValue(const uint8_t*& Data, int64_t& Size) override;
  // Closes the BLOB: written contents go into the record buffer and a
  // modified field reports its change. Errors reach the caller; afterwards
  // the stream is empty.
  void Close() override;

 private:
  // Closes the engine-side stream; true when the BLOB was modified.
  bool CloseBLOB();

  // The engine-side stream while the cursor still keeps it; posting the
  // record takes the contents of a stream left open and ends it, and
  // cancelling drops it.
  TVDRLocalBLOBStream* Live() const;

  TField& FField;
  TVDRDataSet& FDataSet;
  TVDRLocalBLOBStream* FBLOBStream = nullptr;
};
