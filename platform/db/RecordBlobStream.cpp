/*
 * Gives a caller an in-memory copy of a record's memo or BLOB and hands the whole contents to
 * store_ on destruction if Write or SetSize was accepted; a read-only stream ignores both.
 */
#include "platform/db/RecordBlobStream.h"

#include <cstring>
#include <exception>
#include <utility>

#include "platform/db/DB.h"

namespace db {

record_blob_stream::record_blob_stream(const std::string& contents, bool writable, store_fn store)
    : store_(std::move(store)), writable_(writable) {
  // The base versions are named because the overrides would mark the stream modified, or do
  // nothing when it is read-only.
  TMemoryStream::SetSize(static_cast<int64_t>(contents.size()));
  TMemoryStream::Write(contents.data(), static_cast<int64_t>(contents.size()));
  SetPosition(0);
}

record_blob_stream::~record_blob_stream() {
  if (!modified_) return;
  std::string bytes(static_cast<size_t>(Size()), '\0');
  if (!bytes.empty()) std::memcpy(bytes.data(), Memory(), bytes.size());
  // A destructor cannot throw: a refused change is reported as the dataset
  // reports its other failures.
  try {
    store_(bytes);
  } catch (const std::exception& e) {
    handle_exception(e);
  }
}

int64_t record_blob_stream::Write(const void* buffer, int64_t count) {
  if (!writable_) return 0;
  modified_ = true;
  return TMemoryStream::Write(buffer, count);
}

void record_blob_stream::SetSize(int64_t size) {
  if (!writable_) return;
  modified_ = true;
  TMemoryStream::SetSize(size);
}

}  // namespace db
