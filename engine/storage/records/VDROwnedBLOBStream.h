#pragma once
// A compressed BLOB stream that owns the stream its stored bytes live in, as
// the table engines hand it to a cursor.

#include <memory>

#include "engine/foundation/VDRCompressedBLOBStream.h"

namespace vdr {

struct blob_bytes_holder {
  std::unique_ptr<TVDRStream> bytes;
};

class owned_blob_stream : private blob_bytes_holder, public TVDRCompressedBLOBStream {
 public:
  owned_blob_stream(std::unique_ptr<TVDRStream> Bytes, const TVDRBLOBDescriptor& Descriptor, bool NewBlob)
      : blob_bytes_holder{std::move(Bytes)}, TVDRCompressedBLOBStream(*bytes, Descriptor, NewBlob, false) {}
};

}  // namespace vdr
