#pragma once
// The disc recorders of the machine, as the burner window drives them: one
// interface for the names, the tray, the medium, erasing and writing. Every
// call blocks; progress reaches the caller through WriteEvents on the
// calling thread, and the events with a cancel flag end the call with
// DiscError(cancelled) once the flag is set.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/disc/DiscError.h"
#include "platform/disc/MediaTypes.h"

namespace disc {

// The state of the inserted medium, as a set of flags.
enum MediaState : std::uint32_t {
  msBlank = 1u << 0,
  msAppendable = 1u << 1,
  msFinalSession = 1u << 2,
  msDamaged = 1u << 3,
  msNonEmptySession = 1u << 4,
  msWriteProtected = 1u << 5,
  msFinalized = 1u << 6,
  msEraseRequired = 1u << 7,
  msUnsupportedMedia = 1u << 8,
  msOverwriteOnly = 1u << 9,
};
using MediaStateSet = std::uint32_t;

// Write actions of the recorder, numbered as the window's texts are.
enum WriteAction : int {
  waValidating = 0,
  waFormatting = 1,
  waInitializing = 2,
  waCalibrating = 3,
  waWriting = 4,
  waFinalizing = 5,
  waCompleted = 6,
  waVerifying = 7,
};

struct WriteProgress {
  int action = waValidating;
  int total_seconds = 0;      // estimated length of the whole write
  int elapsed_seconds = 0;
  int remaining_seconds = 0;
  std::int64_t buffer_total = 0;  // bytes of the write buffer
  std::int64_t buffer_used = 0;
};

struct WriteEvents {
  // An item of the source folder taken into the image.
  std::function<void(const std::string& item)> image_import;
  // Sectors of the image made so far.
  std::function<void(const std::string& file, std::int64_t copied, std::int64_t total, bool& cancel)>
      image_update;
  // Blocks of the image written into a file so far.
  std::function<void(std::int64_t copied, std::int64_t total)> image_write;
  std::function<void(const WriteProgress& progress, bool& cancel)> write_update;
  // Seconds of an erase; the total is an estimate.
  std::function<void(int elapsed, int total)> erase_update;
};

class Recorder {
 public:
  virtual ~Recorder() = default;

  virtual int DeviceCount() = 0;
  // Names of recorder n (1-based); a failed query throws DiscError.
  virtual std::string ProductName(int n) = 0;
  virtual std::string RecorderName(int n) = 0;
  // The recorder every later call works on (1-based).
  virtual void SelectDevice(int n) = 0;
  virtual void CloseTray() = 0;
  virtual void Eject() = 0;
  virtual void SetMediaNotification(bool enabled) = 0;

  // A failed query throws DiscError(query).
  virtual MediaStateSet MediaStates() = 0;
  virtual int PhysicalType() = 0;
  // kB/s (1000 bytes) the recorder writes the medium at; 0 when unknown.
  virtual int WriteSpeed() = 0;

  virtual void Erase(bool quick, const WriteEvents& events) = 0;
  // finalize closes the medium: nothing can be appended afterwards.
  virtual void WriteIsoFile(const std::string& iso_file, bool finalize, const WriteEvents& events) = 0;
  // An ISO 9660 image with Joliet names of the folder's tree.
  virtual void WriteFolder(const std::string& folder, const std::string& volume_name, bool finalize,
                           const WriteEvents& events) = 0;
  virtual void WriteFolderToFile(const std::string& folder, const std::string& volume_name,
                                 const std::string& iso_file, const WriteEvents& events) = 0;
};

struct RecorderOptions {
  // Look for optical recorders of the machine.
  bool scan_hardware = true;
  // Further recorders on disk files or block devices, as "stdio:<path>";
  // they follow the hardware recorders in the numbering.
  std::vector<std::string> pseudo_drives;
  // Highest write speed in kB/s (1000 bytes), 0 for the drive's own; a
  // pseudo-drive writes at this pace, as a real recorder would.
  int write_speed_limit = 0;
};

// The recorders of the machine, through the system's recorder library.
std::unique_ptr<Recorder> open_recorders(const RecorderOptions& options = {});

}  // namespace disc
