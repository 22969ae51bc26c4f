#pragma once
// The medium's physical type as the burner window counts it (0 to 19), and
// the MMC profile numbers it is taken from.

namespace disc {

enum PhysicalType : int {
  mtUnknown = 0,
  mtCdRom = 1,
  mtCdR = 2,
  mtCdRW = 3,
  mtDvdRom = 4,
  mtDvdRam = 5,
  mtDvdPlusR = 6,
  mtDvdPlusRW = 7,
  mtDvdPlusRDualLayer = 8,
  mtDvdDashR = 9,
  mtDvdDashRW = 10,
  mtDvdDashRDualLayer = 11,
  mtDisk = 12,
  mtDvdPlusRWDualLayer = 13,
  mtHdDvdRom = 14,
  mtHdDvdR = 15,
  mtHdDvdRam = 16,
  mtBdRom = 17,
  mtBdR = 18,
  mtBdRE = 19,
};

// MMC profile numbers (the drive's "current profile").
namespace profile {
constexpr int none = 0x0000;
constexpr int removable_disk = 0x0002;
constexpr int cd_rom = 0x0008;
constexpr int cd_r = 0x0009;
constexpr int cd_rw = 0x000a;
constexpr int dvd_rom = 0x0010;
constexpr int dvd_r_sequential = 0x0011;
constexpr int dvd_ram = 0x0012;
constexpr int dvd_rw_restricted = 0x0013;
constexpr int dvd_rw_sequential = 0x0014;
constexpr int dvd_r_dl_sequential = 0x0015;
constexpr int dvd_r_dl_jump = 0x0016;
constexpr int dvd_plus_rw = 0x001a;
constexpr int dvd_plus_r = 0x001b;
constexpr int dvd_plus_rw_dl = 0x002a;
constexpr int dvd_plus_r_dl = 0x002b;
constexpr int bd_rom = 0x0040;
constexpr int bd_r_sequential = 0x0041;
constexpr int bd_r_random = 0x0042;
constexpr int bd_re = 0x0043;
constexpr int hd_dvd_rom = 0x0050;
constexpr int hd_dvd_r = 0x0051;
constexpr int hd_dvd_ram = 0x0052;
// What the recorder library reports for a pseudo-drive on a disk file.
constexpr int stdio_file = 0xffff;
}  // namespace profile

// The physical type of a medium with this current profile; unknown
// profiles count as no medium.
constexpr PhysicalType physical_type_from_profile(int mmc_profile) {
  switch (mmc_profile) {
    case profile::cd_rom: return mtCdRom;
    case profile::cd_r: return mtCdR;
    case profile::cd_rw: return mtCdRW;
    case profile::dvd_rom: return mtDvdRom;
    case profile::dvd_ram: return mtDvdRam;
    case profile::dvd_plus_r: return mtDvdPlusR;
    case profile::dvd_plus_rw: return mtDvdPlusRW;
    case profile::dvd_plus_r_dl: return mtDvdPlusRDualLayer;
    case profile::dvd_r_sequential: return mtDvdDashR;
    case profile::dvd_rw_restricted:
    case profile::dvd_rw_sequential: return mtDvdDashRW;
    case profile::dvd_r_dl_sequential:
    case profile::dvd_r_dl_jump: return mtDvdDashRDualLayer;
    case profile::removable_disk:
    case profile::stdio_file: return mtDisk;
    case profile::dvd_plus_rw_dl: return mtDvdPlusRWDualLayer;
    case profile::hd_dvd_rom: return mtHdDvdRom;
    case profile::hd_dvd_r: return mtHdDvdR;
    case profile::hd_dvd_ram: return mtHdDvdRam;
    case profile::bd_rom: return mtBdRom;
    case profile::bd_r_sequential:
    case profile::bd_r_random: return mtBdR;
    case profile::bd_re: return mtBdRE;
    default: return mtUnknown;
  }
}

}  // namespace disc
