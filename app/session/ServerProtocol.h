#pragma once

#include <chrono>
// The company data server's command protocol and file layout as the client
// speaks it: reply keys, time-outs, folder and file names.

namespace session::protocol {

// Reply lines, each ended by a carriage return alone.
inline constexpr char kStatus[] = "Status=";
inline constexpr char kMandanten[] = "Mandanten=";
inline constexpr char kVersion[] = "Version=";
inline constexpr char kMandant[] = "Mandant=";
inline constexpr char kMandantSeparator = ';';
// The "/ports" reply: "Ftp1=a Ftp2=b Ftp3=c Ftp4=d".
inline constexpr char kPortsStart[] = "Ftp1=";
inline constexpr int kPortKeyLength = 5;

// Time-outs in milliseconds.
inline constexpr int kConnectMs = 2000;
inline constexpr int kAutobackupConnectMs = 500000;
inline constexpr int kCommandReadMs = 50000;
inline constexpr int kProbeReadMs = 2000;
inline constexpr int kPortsReadMs = 20000;
inline constexpr int kCdbackupReadMs = 5000;
inline constexpr int kFtpConnectMs = 10000;
// A transfer that moves no byte for this long has failed.
inline constexpr int kFtpStallMs = 60000;
// Attempts per file of the per-user folder.
inline constexpr int kUserFileAttempts = 10;

// Slot numbers in names have at least this many digits.
inline constexpr int kSlotDigits = 5;
inline constexpr char kCompanyPrefix[] = "ZR";
inline constexpr char kTemplateMark[] = "99999";
// More slots than names can hold is no reply to believe.
inline constexpr int kMaxSlots = 99999;

// Working folder.
inline constexpr char kCompanyDb[] = "zr45v2.vdr";
inline constexpr char kUserDb[] = "zr45v2u.vdr";
inline constexpr char kReserveFolder[] = "reserve";
// Old tables that call for the conversion tool.
inline constexpr char kOldCompanyTable[] = "vk.db";
inline constexpr char kOldUserTable[] = "ss.db";
// Extensions (lower case) a fetch leaves on the server.
inline constexpr const char* kKeptOnServer[] = {".vdr", ".txt", ".dtd"};
inline constexpr const char* kKeptInUserFolder[] = {".vdr"};

// The exchange folder of a company and the account archive the server
// unpacks there.
inline constexpr char kExchangeFolder[] = "KundenLieferanten";
inline constexpr char kAccountArchive[] = "kto.zip";
// Booking lists: "ZR" + list number + ending in this folder of a company.
inline constexpr char kBookingFolder[] = "Buchungen";
inline constexpr char kBookingListEnding[] = ".PN";
// Server backups of a slot lie in "/" + five-digit slot on Ftp2; disc
// images in the root of Ftp4, named with this prefix + five-digit slot + "_".
inline constexpr char kImagePrefix[] = "ZRArchiv";
// Local working subfolders of backups on their way and of disc images.
inline constexpr char kBackupFolder[] = "backup";
inline constexpr char kImageFolder[] = "iso";
// Attempts to reach the image port, with a pause between, and attempts of
// an image download.
inline constexpr int kImageConnectAttempts = 11;
inline constexpr int kImageConnectPauseMs = 1000;
inline constexpr int kImageDownloadAttempts = 10;
// Attempts of a backup archive's upload.
inline constexpr int kBackupAttempts = 2;

// Uploads land under this suffix and are renamed over the file once their
// size is confirmed.
inline constexpr char kUploadSuffix[] = ".upload";

// The conversion tool beside the program, and its quiet mode.
inline constexpr char kConversionTool[] = "tableconv";
inline constexpr char kQuietOptions[] = "NoScreen NoLogfile NoMessage";
// How long the session waits for the conversion tool: a company's tables
// convert in minutes; a tool still busy after this hangs on a damaged table.
inline constexpr std::chrono::minutes kConversionLimit{30};

// ZR45.INI keys of the server section (computer name + "ZR45Server").
inline constexpr char kIniCertificate[] = "Zertifikat";
inline constexpr char kIniVerify[] = "Zertifikatpruefung";
inline constexpr char kIniFtpUser[] = "FtpBenutzer";
inline constexpr char kIniFtpPassword[] = "FtpKennwort";

}  // namespace session::protocol
