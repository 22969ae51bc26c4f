// A memo or BLOB value of a record buffer, held in memory while a caller
// reads or writes it. In-memory datasets hand it out from CreateBlobStream.

#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Stream.h"

namespace db {

class record_blob_stream : public TMemoryStream {
 public:
  // Store puts what was written back into the record when the stream goes
  // away; it is not called when nothing was written.
  using store_fn = std::function<void(const std::string& bytes)>;

  record_blob_stream(const std::string& contents, bool writable, store_fn store);
  ~record_blob_stream() override;
  record_blob_stream(const record_blob_stream&) = delete;
  record_blob_stream& operator=(const record_blob_stream&) = delete;

  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;

 private:
  store_fn store_;
  bool writable_;
  bool modified_ = false;
};

}  // namespace db
