#pragma once
// The stream a dataset hands out for one BLOB field of its active record.
// Every byte goes to the cursor's engine-side stream; destroying it closes
// the BLOB, which puts written contents into the record buffer.

#include <cstdint>

#include "db/DBTypes.h"
#include "foundation/VDRStream.h"

class TField;
class TVDRDataSet;
class TVDRLocalBLOBStream;

class TVDRBLOBStream : public TVDRStream {
 public:
  // 10106 when Mode writes and the dataset is read-only.
  TVDRBLOBStream(TField& Field, TBlobStreamMode Mode);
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

 private:
  // The engine-side stream while the cursor still keeps it; the cursor
  // drops its streams when a record is posted or cancelled.
  TVDRLocalBLOBStream* Live() const;

  TField& FField;
  TVDRDataSet& FDataSet;
  TVDRLocalBLOBStream* FBLOBStream = nullptr;
};
