#pragma once

#include <cstdint>

#include "platform/os/FileHandle.h"

namespace os {

// Exclusive byte-range locks that behave alike between processes and between
// handles of one process: a range locked through one handle conflicts with
// every other handle and with the same handle again, so a probe (lock, then
// unlock on success) never releases a lock its caller already holds. Locks end
// with their handle and with the process.
//
// A handle opened read-only takes a shared lock in the kernel: it still
// excludes writers' locks and every handle of this process, but two read-only
// openers in different processes do not exclude each other.

// True when the range was locked; false when any part of it is locked already.
// Throws OsError for a closed handle, an empty or too large range, or a failing
// system call.
bool lock_range(const FileHandle& handle, std::uint64_t offset, std::uint64_t length);

// True when exactly this range was held through this handle and is now free;
// false when the handle does not hold it.
bool unlock_range(const FileHandle& handle, std::uint64_t offset, std::uint64_t length);

}  // namespace os
