// The recorders through libburn. Each operation grabs its drive by
// address and releases it at the end, so that the program holds no drive
// between two calls and a pseudo-drive's file is complete after each write.

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <libburn/libburn.h>

#include "platform/disc/FolderImage.h"
#include "platform/disc/Recorder.h"

namespace disc {

using namespace burn;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sector_bytes = 2048;
// A tenth of a second between two looks at the drive; with settle_polls this bounds the wait for a
// medium at about ten seconds.
constexpr useconds_t poll_interval_us = 100'000;
// Longest wait for a medium to settle after the tray moved.
constexpr int settle_polls = 100;
// 4 MiB between image and drive, in chunks of one sector: the image source
// loses a last read that is shorter than the chunk.
constexpr int fifo_chunk_bytes = sector_bytes;
constexpr int fifo_chunks = 2048;

// Counts on the steady clock, so setting the system time does not disturb it. Fractions are cut
// off: 2.9 seconds give 2.
int seconds_since(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

// A drive grabbed for one operation.
class Grab {
 public:
  // With load set, the tray is drawn in first. If the grab fails, the constructor throws, so the
  // destructor does not run and releases no drive.
  Grab(const std::string& address, bool load) {
    // The library takes a writable, zero-terminated string, hence the copy.
    std::vector<char> adr(address.begin(), address.end());
    adr.push_back('\0');
    if (burn_drive_scan_and_grab(&info_, adr.data(), load ? 1 : 0) != 1 || info_ == nullptr)
      throw DiscError(DiscErrorCode::no_recorder, "Der Brenner " + address + " ist nicht bereit.");
  }
  // The drive is reached through info_, so it must be released before info_ is freed.
  ~Grab() {
    burn_drive_release(drive(), eject_ ? 1 : 0);
    burn_drive_info_free(info_);
  }
  Grab(const Grab&) = delete;
  Grab& operator=(const Grab&) = delete;

  burn_drive* drive() const { return info_[0].drive; }
  const burn_drive_info& info() const { return info_[0]; }
  // Only notes the wish; the tray opens when the destructor releases the drive.
  void EjectOnRelease() { eject_ = true; }

  // Polls while the drive says it is not ready. When the polls run out, the unready status is
  // returned as it is, and MediaStates turns it into a query error.
  burn_disc_status SettledStatus() const {
    burn_disc_status status = burn_disc_get_status(drive());
    for (int i = 0; status == BURN_DISC_UNREADY && i < settle_polls; ++i) {
      ::usleep(poll_interval_us);
      status = burn_disc_get_status(drive());
    }
    return status;
  }

 private:
  burn_drive_info* info_ = nullptr;
  bool eject_ = false;
};

int write_action(burn_drive_status status) {
  switch (status) {
    case BURN_DRIVE_GRABBING:
    case BURN_DRIVE_READING:
    case BURN_DRIVE_READING_SYNC: return waValidating;
    case BURN_DRIVE_FORMATTING:
    case BURN_DRIVE_ERASING: return waFormatting;
    case BURN_DRIVE_SPAWNING: return waInitializing;
    case BURN_DRIVE_WRITING_LEADIN:
    case BURN_DRIVE_WRITING_PREGAP: return waCalibrating;
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_SYNC: return waWriting;
    case BURN_DRIVE_WRITING_LEADOUT:
    case BURN_DRIVE_CLOSING_TRACK:
    case BURN_DRIVE_CLOSING_SESSION: return waFinalizing;
    case BURN_DRIVE_IDLE: return waCompleted;
  }
  // A status not listed above counts as writing.
  return waWriting;
}

bool rewritable(int physical_type) {
  return physical_type == mtCdRW || physical_type == mtDvdDashRW || physical_type == mtBdRE;
}

// A data source that hands out its bytes no faster than a given pace. The
// recorder library applies no speed to a pseudo-drive on a file, so the
// pace is kept before its buffer.
struct Throttle {
  // Owned by the throttle: throttle_free gives back this reference together with the struct.
  burn_source* inner;
  int kb_per_second;
  timeval previous;
  int correction_us;
};

int throttle_read(burn_source* source, unsigned char* buffer, int size) {
  auto* t = static_cast<Throttle*>(source->data);
  // Sources of the newer layout offer read_xt, older ones only read, so the pointer decides which
  // is called.
  const int n = t->inner->read_xt != nullptr ? t->inner->read_xt(t->inner, buffer, size)
                                             : t->inner->read(t->inner, buffer, size);
  // Sleeps in proportion to the bytes just read: 2048 bytes at 1000 kB per second take about 2 ms.
  // The correction carries timing errors over to the next call, limited to one second. End of data
  // and errors pass without a wait.
  if (n > 0) burn_nominal_slowdown(t->kb_per_second, 1'000'000, &t->previous, &t->correction_us, n, 0);
  return n;
}
off_t throttle_get_size(burn_source* source) {
  auto* t = static_cast<Throttle*>(source->data);
  return t->inner->get_size(t->inner);
}
int throttle_set_size(burn_source* source, off_t size) {
  auto* t = static_cast<Throttle*>(source->data);
  return t->inner->set_size(t->inner, size);
}
void throttle_free(burn_source* source) {
  auto* t = static_cast<Throttle*>(source->data);
  burn_source_free(t->inner);
  delete t;
}
int throttle_cancel(burn_source* source) {
  auto* t = static_cast<Throttle*>(source->data);
  // The cancel member exists from version 1 on, so the version must be tested before the pointer
  // is looked at.
  return t->inner->version > 0 && t->inner->cancel != nullptr ? t->inner->cancel(t->inner) : 1;
}

// Takes over inner; the library frees the result with free().
burn_source* throttled(burn_source* inner, int kb_per_second) {
  auto* t = new Throttle{inner, kb_per_second, {}, 0};
  // This first call only sets the starting time; without it the first read would be measured
  // against a zero time.
  burn_nominal_slowdown(kb_per_second, 0, &t->previous, &t->correction_us, 0, 1);
  // Zeroed memory leaves the members not set below, such as the old read, null.
  auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
  if (source == nullptr) {
    delete t;
    // Without memory for the wrapper the write goes on unthrottled, and the caller still owns
    // inner.
    return inner;
  }
  // The single reference belongs to the caller, who gives it back with burn_source_free.
  source->refcount = 1;
  // Version 1 tells the library that read_xt and cancel are present.
  source->version = 1;
  source->read_xt = throttle_read;
  source->get_size = throttle_get_size;
  source->set_size = throttle_set_size;
  source->free_data = throttle_free;
  source->cancel = throttle_cancel;
  source->data = t;
  return source;
}

// Frees every piece of one write job in the order the library asks for.
struct WriteJob {
  // The three parts exist from the start, while the source, the buffer and the options stay null
  // until a write gets that far. The destructor therefore tests those three, and a job abandoned
  // by an exception half way is freed correctly.
  burn_disc* disc = burn_disc_create();
  burn_session* session = burn_session_create();
  burn_track* track = burn_track_create();
  burn_source* data = nullptr;
  burn_source* fifo = nullptr;
  burn_write_opts* opts = nullptr;

  WriteJob() { burn_disc_add_session(disc, session, BURN_POS_END); }
  ~WriteJob() {
    if (opts != nullptr) burn_write_opts_free(opts);
    if (fifo != nullptr) burn_source_free(fifo);
    if (data != nullptr) burn_source_free(data);
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
  }
  WriteJob(const WriteJob&) = delete;
  WriteJob& operator=(const WriteJob&) = delete;
};

// Offers the drives under numbers from 1 and runs each operation on the selected one. An operation
// makes its own Grab, so the drive is free again when it returns or throws. What MediaStates read
// is kept in medium_ until an operation that can change the medium, or a new selection, drops it.
class BurnRecorder : public Recorder {
 public:
  explicit BurnRecorder(const RecorderOptions& options) {
    // Must come before the scan, which needs the library running; it throws if a library does not
    // start.
    init_libraries();
    if (options.scan_hardware) ScanHardware();
    // Pseudo-drives are numbered after the scanned ones: with two real drives the first
    // pseudo-drive is number 3. They have no product name and show their address as the name.
    for (const std::string& address : options.pseudo_drives) drives_.push_back({address, "", address});
    write_speed_limit_ = options.write_speed_limit;
  }

  int DeviceCount() override { return static_cast<int>(drives_.size()); }
  std::string ProductName(int n) override { return Drive(n).product; }
  std::string RecorderName(int n) override { return Drive(n).name; }
  void SelectDevice(int n) override {
    // Called for its range check, so that a wrong number throws before the selection changes.
    Drive(n);
    selected_ = n;
    medium_.reset();
  }
  // Grabbing with load draws the tray in, and the release without eject leaves it closed.
  void CloseTray() override { Grab grab(Address(), true); }
  void Eject() override {
    Grab grab(Address(), false);
    grab.EjectOnRelease();
    medium_.reset();
  }
  // Media changes are seen by polling MediaStates.
  void SetMediaNotification(bool) override {}

  MediaStateSet MediaStates() override {
    // Dropped first, so that a failed reading does not leave the old medium behind as if it were
    // current.
    medium_.reset();
    Grab grab(Address(), false);
    // The status is awaited before the profile is asked for, because a tray that has just closed
    // needs time to recognise its medium.
    const burn_disc_status status = grab.SettledStatus();
    Medium medium;
    int pno = 0;
    char profile_name[80] = {};
    if (burn_disc_get_profile(grab.drive(), &pno, profile_name) == 1)
      medium.type = physical_type_from_profile(pno);
    medium.speed = burn_drive_get_write_speed(grab.drive());
    switch (status) {
      case BURN_DISC_EMPTY: break;
      case BURN_DISC_BLANK: medium.states = msBlank | msAppendable; break;
      case BURN_DISC_APPENDABLE: medium.states = msAppendable | msNonEmptySession; break;
      case BURN_DISC_FULL: medium.states = msNonEmptySession | msFinalSession | msFinalized; break;
      case BURN_DISC_UNSUITABLE: medium.states = msUnsupportedMedia; break;
      default: throw DiscError(DiscErrorCode::query, "Das Medium in " + Address() + " kann nicht gelesen werden.");
    }
    // Asked only for a medium that holds data: a written DVD-RW gets the flag if the drive can
    // erase it, a blank one does not.
    if ((status == BURN_DISC_APPENDABLE || status == BURN_DISC_FULL) && rewritable(medium.type) &&
        burn_disc_erasable(grab.drive()) == 1)
      medium.states |= msEraseRequired;
    // Stored last, so that medium_ holds complete readings only.
    medium_ = medium;
    return medium.states;
  }
  // Type and speed come from the last reading of the medium.
  int PhysicalType() override { return CurrentMedium().type; }
  int WriteSpeed() override { return CurrentMedium().speed; }

  // The library erases in the background, so this polls until the drive is idle and then asks for
  // the outcome. The event carries no cancel flag; an erase runs to its end.
  void Erase(bool quick, const WriteEvents& events) override {
    medium_.reset();
    Grab grab(Address(), true);
    if (burn_disc_erasable(grab.drive()) != 1)
      throw DiscError(DiscErrorCode::erase, "Das Medium in " + Address() + " kann nicht gelöscht werden.");
    burn_disc_erase(grab.drive(), quick ? 1 : 0);
    const Clock::time_point start = Clock::now();
    burn_progress progress{};
    while (burn_drive_get_status(grab.drive(), &progress) != BURN_DRIVE_IDLE) {
      const int elapsed = seconds_since(start);
      // The erase counts relative steps up to progress.sectors.
      const int total = progress.sector > 0 && progress.sectors > 0
                            ? static_cast<int>(static_cast<long long>(elapsed) * progress.sectors / progress.sector)
                            : elapsed;
      if (events.erase_update) events.erase_update(elapsed, total);
      ::usleep(poll_interval_us);
    }
    // Idle only means that the drive has stopped; whether the erase worked is asked separately.
    if (burn_drive_wrote_well(grab.drive()) != 1)
      throw DiscError(DiscErrorCode::erase, "Das Medium in " + Address() + " wurde nicht gelöscht.");
  }

  void WriteIsoFile(const std::string& iso_file, bool finalize, const WriteEvents& events) override {
    // Tested before the drive is grabbed, so that an unreadable file does not move the tray.
    if (::access(iso_file.c_str(), R_OK) != 0)
      throw DiscError(DiscErrorCode::source, "Die Datei " + iso_file + " kann nicht gelesen werden.");
    WriteJob job;
    job.data = burn_file_source_new(iso_file.c_str(), nullptr);
    if (job.data == nullptr)
      throw DiscError(DiscErrorCode::source, "Die Datei " + iso_file + " kann nicht gelesen werden.");
    // The empty folder name keeps Report from sending image events, which belong to folder writes.
    Burn(job, finalize, "", events);
  }

  void WriteFolder(const std::string& folder, const std::string& volume_name, bool finalize,
                   const WriteEvents& events) override {
    // Declared before the job, so that the job, with the source made from this image, is destroyed
    // first.
    FolderImage image(folder, volume_name, events);
    WriteJob job;
    job.data = image.CreateSource();
    Burn(job, finalize, folder, events);
  }

  void WriteFolderToFile(const std::string& folder, const std::string& volume_name, const std::string& iso_file,
                         const WriteEvents& events) override {
    // Needs no drive: the image goes straight from its source into the file.
    FolderImage image(folder, volume_name, events);
    image.WriteTo(iso_file, events);
  }

 private:
  struct DriveEntry {
    std::string address;
    std::string product;
    std::string name;
  };
  struct Medium {
    MediaStateSet states = 0;
    int type = mtUnknown;
    int speed = 0;
  };

  void ScanHardware() {
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan runs in a thread of the library that fills infos and count
    // when it ends; leaving before then would let it write into a stack
    // frame that is gone.
    int scanned = 0;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A failed scan is not an error here; the list just gets no hardware, and the constructor
    // still adds the pseudo-drives.
    if (scanned < 0) return;
    for (unsigned int i = 0; i < count; ++i) {
      char adr[BURN_DRIVE_ADR_LEN] = {};
      // A drive without an address is left out, because each operation grabs by address.
      if (burn_drive_get_adr(&infos[i], adr) != 1) continue;
      // The fields are fixed arrays; strnlen keeps the read inside them even if no terminator is
      // present.
      const std::string vendor(infos[i].vendor, strnlen(infos[i].vendor, sizeof infos[i].vendor));
      const std::string product(infos[i].product, strnlen(infos[i].product, sizeof infos[i].product));
      drives_.push_back({adr, product, vendor.empty() ? product : vendor + " " + product});
    }
    // Possible only now, after the addresses and names have been copied into strings.
    burn_drive_info_free(infos);
  }

  const DriveEntry& Drive(int n) const {
    // Numbers run from 1 to the count, so 1 is index 0. With no drives even the initial selection
    // of 1 throws here, which is how operations report a missing recorder.
    if (n < 1 || n > static_cast<int>(drives_.size()))
      throw DiscError(DiscErrorCode::no_recorder, "Es gibt keinen Brenner " + std::to_string(n) + ".");
    return drives_[static_cast<std::size_t>(n - 1)];
  }
  const std::string& Address() const { return Drive(selected_).address; }
  const Medium& CurrentMedium() {
    // MediaStates either fills medium_ or throws, so the access below finds a value.
    if (!medium_) MediaStates();
    return *medium_;
  }

  // Expects job.data to be set. It chains source, optional throttle, buffer and track, starts the
  // library's write thread and polls it until the drive is idle. Parts added to the job are freed
  // by its destructor on success and on errors alike.
  void Burn(WriteJob& job, bool finalize, const std::string& folder, const WriteEvents& events) {
    medium_.reset();
    Grab grab(Address(), true);
    // Zero asks for the highest speed, so an unset limit means full speed.
    burn_drive_set_speed(grab.drive(), 0, write_speed_limit_);
    // The wrapper takes over the reference to the source, so job.data still names the one thing to
    // free.
    if (write_speed_limit_ > 0) job.data = throttled(job.data, write_speed_limit_);
    burn_track_define_data(job.track, 0, 0, 0, BURN_MODE1);
    job.fifo = burn_fifo_source_new(job.data, fifo_chunk_bytes, fifo_chunks, 0);
    if (job.fifo == nullptr || burn_track_set_source(job.track, job.fifo) != BURN_SOURCE_OK)
      throw DiscError(DiscErrorCode::source, "Die Daten für " + Address() + " können nicht gelesen werden.");
    burn_session_add_track(job.session, job.track, BURN_POS_END);
    job.opts = burn_write_opts_new(grab.drive());
    burn_write_opts_set_perform_opc(job.opts, 0);
    // Without finalize the disc stays open for a further session.
    burn_write_opts_set_multi(job.opts, finalize ? 0 : 1);
    burn_write_opts_set_underrun_proof(job.opts, 1);
    char reasons[BURN_REASONS_LEN] = {};
    // Picks a write type that suits both medium and job, so the track must already be in the
    // session. If none fits, reasons says why and goes into the message.
    if (burn_write_opts_auto_write_type(job.opts, job.disc, reasons, 0) == BURN_WRITE_NONE)
      throw DiscError(DiscErrorCode::write, "Das Medium in " + Address() + " kann nicht beschrieben werden: " + reasons);

    // The unit the drive reports its progress in: 20,480,000 bytes are 10,000 sectors.
    const std::int64_t total_sectors = job.data->get_size(job.data) / sector_bytes;
    const Clock::time_point start = Clock::now();
    // Returns at once; the writing runs in a thread of the library.
    burn_disc_write(job.opts, job.disc);
    bool cancelled = false;
    burn_progress progress{};
    burn_drive_status status;
    while ((status = burn_drive_get_status(grab.drive(), &progress)) == BURN_DRIVE_SPAWNING) ::usleep(poll_interval_us);
    while (status != BURN_DRIVE_IDLE) {
      // Once cancel was asked, no further events are sent, but the loop still waits for idle: the
      // write thread uses the job and the drive until then.
      if (!cancelled) cancelled = Report(job, status, progress, total_sectors, start, folder, events);
      // The flag makes sure that the drive gets the request once and not at each poll.
      if (cancelled && !cancel_sent_) {
        burn_drive_cancel(grab.drive());
        cancel_sent_ = true;
      }
      ::usleep(poll_interval_us);
      status = burn_drive_get_status(grab.drive(), &progress);
    }
    cancel_sent_ = false;
    // Comes before the check of the result, so that a cancelled write is not reported as a failed
    // one.
    if (cancelled) throw DiscError(DiscErrorCode::cancelled, "Abgebrochen: " + Address());
    if (burn_drive_wrote_well(grab.drive()) != 1)
      throw DiscError(DiscErrorCode::write, "Das Medium in " + Address() + " wurde nicht fehlerfrei beschrieben.");
    // The loop ends on idle without reporting it, so the closing event is sent from here. Its
    // cancel answer no longer matters.
    WriteProgress done;
    done.action = waCompleted;
    done.elapsed_seconds = done.total_seconds = seconds_since(start);
    bool ignored = false;
    if (events.write_update) events.write_update(done, ignored);
  }

  // One round of progress events; answers whether cancel was asked.
  static bool Report(const WriteJob& job, burn_drive_status status, const burn_progress& progress,
                     std::int64_t total_sectors, Clock::time_point start, const std::string& folder,
                     const WriteEvents& events) {
    bool cancel = false;
    const std::int64_t written = progress.sector;
    if (!folder.empty() && events.image_update) {
      events.image_update(folder, written, total_sectors, cancel);
      // A cancel from the image event is final; the write event of this round is skipped.
      if (cancel) return true;
    }
    WriteProgress p;
    p.action = write_action(status);
    p.elapsed_seconds = seconds_since(start);
    // Projects the pace so far: 30 seconds for 3,000 of 10,000 sectors give 100 in total and 70
    // remaining. With nothing written yet the total is the elapsed time and the rest is 0.
    p.total_seconds = written > 0 && total_sectors > 0
                          ? static_cast<int>(p.elapsed_seconds * total_sectors / written)
                          : p.elapsed_seconds;
    p.remaining_seconds = p.total_seconds - p.elapsed_seconds;
    int size = 0;
    int free_bytes = 0;
    char* text = nullptr;
    // On a negative answer the buffer figures keep their defaults.
    if (burn_fifo_inquire_status(job.fifo, &size, &free_bytes, &text) >= 0) {
      p.buffer_total = size;
      p.buffer_used = size - free_bytes;
    }
    if (events.write_update) events.write_update(p, cancel);
    return cancel;
  }

  std::vector<DriveEntry> drives_;
  // The first drive is selected until SelectDevice is called.
  int selected_ = 1;
  int write_speed_limit_ = 0;
  bool cancel_sent_ = false;
  // Empty means that the medium must be read anew.
  std::optional<Medium> medium_;
};

}  // namespace

std::unique_ptr<Recorder> open_recorders(const RecorderOptions& options) {
  return std::make_unique<BurnRecorder>(options);
}

}  // namespace disc
