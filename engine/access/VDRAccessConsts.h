/*
 * Holds the message texts and native error numbers of the access layer as inline constexpr
 * constants, so that every source including them shares one definition. The first group has texts
 * alone. In the second group a number ending in Code stands before the text it belongs to, and
 * both go into the same exception. The texts with %s need one string argument when they are
 * raised. The last two texts speak to the user about a file being opened and have no number.
 */
#pragma once
// Texts of the database errors and engine exceptions the access components
// raise themselves.

namespace vdr::access_msg {

// Wrong use of a component (raised as EDatabaseError, component name first).
inline constexpr const char* kSessionNameMissing = "Session name missing";
// Named after the state that forbids the operation, as are kDatabaseOpen and kDatabaseClosed
// below: the first is for calls that need a closed database, the second for calls that need an
// open one.
inline constexpr const char* kSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* kDuplicateSessionName = "Duplicate session name '%s'";
inline constexpr const char* kAutoSessionActive = "Cannot modify SessionName while AutoSessionName is enabled";
inline constexpr const char* kAutoSessionExclusive =
    "Cannot enable AutoSessionName property with more than one session on a form or data-module";
// The %s takes the session that already has AutoSessionName enabled, not the one being added.
inline constexpr const char* kAutoSessionExists =
    "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled";
inline constexpr const char* kDatabaseNameMissing = "Database name missing";
inline constexpr const char* kDatabaseFileNotExists = "Database file '%s' does not exist";
inline constexpr const char* kDatabaseOpenError = "Database open error";
inline constexpr const char* kCannotCreateDatabase = "Cannot create database";
inline constexpr const char* kDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* kDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* kInTransaction = "Database is already within a transaction";
inline constexpr const char* kDuplicateDatabaseName = "Duplicate database name '%s'";
inline constexpr const char* kHandleOtherSession = "Database handle owned by a different session";
inline constexpr const char* kDatabaseNameBlank = "DatabaseName property is blank";
inline constexpr const char* kCircularDataLink = "Circular datalinks are not allowed";

// Engine exceptions: native code and text.
inline constexpr int kInvalidSessionNameCode = 20002;
inline constexpr const char* kInvalidSessionName = "Invalid session name '%s'";
inline constexpr int kEngineNotInitializedCode = 20007;
inline constexpr const char* kEngineNotInitialized = "Database Engine is not initialized";
inline constexpr int kDatabaseAlreadyOpenCode = 20092;
inline constexpr const char* kDatabaseAlreadyOpen = "Cannot create database. Database is already open";
inline constexpr int kNotInTransactionCode = 20229;
inline constexpr const char* kNotInTransaction = "Database is not within a transaction. Cannot perform operation";
inline constexpr int kConvertFailedCode = 20238;
inline constexpr const char* kConvertFailed =
    "Cannot convert database to the new format. Please report this problem to the database engine's maker.";
// Differs from kWrongPasswordCode below: code that tests for 20298 alone does not notice the
// storage engine's 30445.
inline constexpr int kPasswordInvalidCode = 20298;
inline constexpr const char* kPasswordInvalid = "Database password is invalid.";
// Raised by the storage engine when a file refuses the password.
inline constexpr int kWrongPasswordCode = 30445;

inline constexpr const char* kNeedRepair =
    "Database file was not correctly closed last time. Do you want to repair it?";
// The compiler joins the two literals into one text; the blank at the end of the first keeps
// "format" and "now" apart.
inline constexpr const char* kNeedConvert =
    "Database file you are opening is of old format. It will be converted to the current Vandrel Database format "
    "now. It is recommended to make a backup of the database before continuing.";

}  // namespace vdr::access_msg
