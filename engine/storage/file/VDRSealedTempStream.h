#pragma once
// Temporary storage for engine data that may outgrow memory: the first
// MemoryLimit bytes stay in memory; beyond them the content moves to a
// private temporary file, unlinked as soon as it is open, whose bytes are
// enciphered under a key made for that file alone and never stored. Results
// of an encrypted database therefore never reach the disk in clear.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/VDRKeyStream.h"
#include "engine/foundation/VDRStream.h"

namespace vdr {

class sealed_temp_stream : public TVDRStream {
 public:
  // DisableTempFiles keeps everything in memory whatever its size.
  explicit sealed_temp_stream(int64_t MemoryLimit = 0, bool DisableTempFiles = false);
  ~sealed_temp_stream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override;

  bool InFile() const { return FFile != nullptr; }
  // Name the file had when it was made; empty while in memory.
  const std::string& FileName() const { return FFileName; }

 private:
  void MoveToFile();

  int64_t FMemoryLimit;
  bool FDisableTempFiles;
  std::unique_ptr<TVDRMemoryStream> FMemory;
  std::unique_ptr<TVDRFileStream> FFile;
  std::unique_ptr<key_stream> FKeyStream;
  std::string FFileName;
  int64_t FPosition = 0;
};

}  // namespace vdr
