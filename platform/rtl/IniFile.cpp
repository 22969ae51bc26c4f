/*
 * Keeps an INI file in memory as an ordered list of sections, each holding its lines as read, so
 * that a save gives back comments, blank lines and order. load parses the file into that list,
 * render turns it back into text and UpdateFile replaces the file with it. The public methods call
 * refresh first, look up through find_section and Section::find, and report an edit through
 * changed. TIniFile parses the file again at each refresh and saves it at each change, while
 * TMemIniFile loads in its constructor.
 */
#include "platform/rtl/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// One line of a section: a key line, or any other line kept as it was read
// (comments, blank lines). `raw` is the line as read; a changed key line is
// written anew from key and value.
struct entry {
  // render writes only this field, so an edit that sets just key and value would be lost on
  // saving.
  std::string raw;
  bool is_key = false;
  std::string key;
  std::string value;
};

// An editor that saves the file as UTF-8 may put this mark before the
// first section.
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// The file's text as UTF-8: Windows-1252, or UTF-8 after the mark (bytes
// that are no UTF-8 there are still read as Windows-1252).
std::string decode_file(std::string_view bytes) {
  // The mark is dropped here and not written again: UpdateFile saves Windows-1252.
  if (bytes.substr(0, utf8_mark.size()) == utf8_mark) {
    const std::string_view rest = bytes.substr(utf8_mark.size());
    return rtl::utf8_valid(rest) ? std::string(rest) : rtl::cp1252_to_utf8(rest);
  }
  return rtl::cp1252_to_utf8(bytes);
}

// Both sides are folded, so a caller's spelling may differ from the file's, which stays as stored.
bool same_name(std::string_view a, std::string_view b) { return rtl::utf8_fold(a) == rtl::utf8_fold(b); }

std::string key_line(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + std::string(value);
}

}  // namespace

struct TCustomIniFile::Section {
  bool has_header = true;  // false for the lines before the first section
  std::string name;
  std::string raw_header;
  std::vector<entry> entries;

  // The first match wins; later lines with the same key stay in the file but are not reached. The
  // pointer holds only until entries changes or the file is loaded again.
  entry* find(std::string_view key) {
    for (entry& e : entries) {
      if (e.is_key && same_name(e.key, key)) return &e;
    }
    return nullptr;
  }
};

TCustomIniFile::TCustomIniFile(std::string file_name) : file_name_(std::move(file_name)) {}

// Defined here because the unique_ptrs can delete a Section only where its type is complete.
TCustomIniFile::~TCustomIniFile() = default;

// Frees the old sections, so a Section or entry pointer taken before the call dangles. Afterwards
// sections_ holds at least the headerless section, which comes first even for an empty file.
void TCustomIniFile::load() const {
  sections_.clear();
  auto current = std::make_unique<Section>();
  current->has_header = false;
  std::string bytes;
  try {
    TFileStream file(file_name_, fmOpenRead | fmShareDenyWrite);
    bytes.resize(static_cast<size_t>(file.Size()));
    file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } catch (const EFOpenError&) {
    // Only a file that does not exist counts as empty. One that exists but cannot be opened must
    // raise, or the next save would replace its contents with almost nothing.
    if (::access(file_name_.c_str(), F_OK) == 0 || errno != ENOENT) throw;
    // no file yet: empty
  }
  const std::string text = decode_file(bytes);
  size_t i = 0;
  while (i < text.size()) {
    // CR, LF and CR LF each end one line, so "a\r\n\r\nb" gives "a", a blank line and "b". The
    // last line needs no break.
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    i = end;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;

    std::string trimmed = Trim(line);
    size_t close = trimmed.find(']');
    if (!trimmed.empty() && trimmed[0] == '[' && close != std::string::npos) {
      sections_.push_back(std::move(current));
      current = std::make_unique<Section>();
      // For "[Main] ; note" the bracket closes at index 5 and four characters from index 1 give
      // "Main"; the rest of the line survives in raw_header.
      current->name = Trim(std::string_view(trimmed).substr(1, close - 1));
      current->raw_header = line;
      continue;
    }
    entry e;
    e.raw = line;
    size_t eq = trimmed.find('=');
    // Splits at the first "=", so "a = b=c" is key "a" with value "b=c". Lines before the first
    // header are never keys, as no section name could reach them.
    if (current->has_header && eq != std::string::npos && trimmed[0] != ';') {
      e.is_key = true;
      e.key = Trim(std::string_view(trimmed).substr(0, eq));
      e.value = Trim(std::string_view(trimmed).substr(eq + 1));
    }
    current->entries.push_back(std::move(e));
  }
  sections_.push_back(std::move(current));
}

std::string TCustomIniFile::render() const {
  std::string out;
  for (const auto& s : sections_) {
    if (s->has_header) out += s->raw_header + "\r\n";
    for (const entry& e : s->entries) out += e.raw + "\r\n";
  }
  return out;
}

TCustomIniFile::Section* TCustomIniFile::find_section(std::string_view name) const {
  // Of several sections with one name the first is used. The headerless section is skipped,
  // whatever name is asked for.
  for (const auto& s : sections_) {
    if (s->has_header && same_name(s->name, name)) return s.get();
  }
  return nullptr;
}

std::string TCustomIniFile::ReadString(std::string_view section, std::string_view ident,
                                       std::string_view fallback) const {
  refresh();
  Section* s = find_section(section);
  entry* e = s ? s->find(ident) : nullptr;
  return e ? e->value : std::string(fallback);
}

void TCustomIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  auto has_break = [](std::string_view t) { return t.find_first_of("\r\n") != std::string_view::npos; };
  const std::string key = Trim(ident);
  const std::string name = Trim(section);
  // Refuses whatever load would read back differently: key "a=b" with value "c" would return as
  // key "a" with value "b=c", and section "x]y" as "x". Breaks are looked for in the untrimmed
  // texts because the value is written untrimmed. This runs before anything is loaded or changed.
  if (name.empty() || key.empty() || has_break(section) || has_break(ident) || has_break(value) ||
      key.find('=') != std::string::npos || key[0] == '[' || key[0] == ';' ||
      name.find(']') != std::string::npos) {
    throw EIniFileException("Invalid INI entry [" + std::string(section) + "] " + std::string(ident));
  }
  refresh();
  Section* s = find_section(name);
  if (!s) {
    // A blank line between the previous section and the new one.
    Section& last = *sections_.back();
    bool previous_has_content = last.has_header || !last.entries.empty();
    // No blank line is added to an empty file or after a line that is already blank.
    if (previous_has_content && (last.entries.empty() || !Trim(last.entries.back().raw).empty())) {
      last.entries.push_back(entry{});
    }
    auto fresh = std::make_unique<Section>();
    fresh->name = name;
    fresh->raw_header = "[" + name + "]";
    // Taken before the move; the Section itself stays where it is when its unique_ptr moves.
    s = fresh.get();
    sections_.push_back(std::move(fresh));
  }
  if (entry* e = s->find(key)) {
    // Trimmed as load would do it, so memory agrees with a later reading, while raw keeps the
    // blanks as passed.
    e->value = Trim(value);
    e->raw = key_line(e->key, value);
  } else {
    // After the last key line, so that trailing blank lines stay at the end.
    size_t at = s->entries.size();
    while (at > 0 && Trim(s->entries[at - 1].raw).empty()) --at;
    entry fresh;
    fresh.is_key = true;
    fresh.key = key;
    fresh.value = Trim(value);
    fresh.raw = key_line(key, value);
    // With lines "a=1", "; x" and a blank one, at is 2: a closing comment counts as content and
    // the new key goes below it.
    s->entries.insert(s->entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
  }
  changed();
}

int TCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, int fallback) const {
  // Text that is no integer gives the fallback instead of an error; "$1F" reads as 31.
  return StrToIntDef(ReadString(section, ident, ""), fallback);
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool fallback) const {
  // Any integer but 0 is true. A word such as "true" is no integer and gives the fallback.
  return StrToIntDef(ReadString(section, ident, ""), fallback ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TCustomIniFile::ReadSections(TStrings& strings) const {
  refresh();
  strings.BeginUpdate();
  strings.Clear();
  for (const auto& s : sections_) {
    // A section is listed only if a lookup by its name would find it, so a repeated name appears
    // once.
    if (s->has_header && find_section(s->name) == s.get()) strings.Add(s->name);
  }
  strings.EndUpdate();
}

void TCustomIniFile::ReadSection(std::string_view section, TStrings& strings) const {
  refresh();
  strings.BeginUpdate();
  strings.Clear();
  if (Section* s = find_section(section)) {
    for (const entry& e : s->entries) {
      if (e.is_key) strings.Add(e.key);
    }
  }
  strings.EndUpdate();
}

void TCustomIniFile::ReadSectionValues(std::string_view section, TStrings& strings) const {
  refresh();
  strings.BeginUpdate();
  strings.Clear();
  if (Section* s = find_section(section)) {
    for (const entry& e : s->entries) {
      // Built from the trimmed parts, not raw, so blanks around "=" do not show.
      if (e.is_key) strings.Add(e.key + "=" + e.value);
    }
  }
  strings.EndUpdate();
}

void TCustomIniFile::EraseSection(std::string_view section) {
  refresh();
  bool erased = false;
  // Removes every section of that name, since erasing just the first would uncover the next. The
  // index stays put after an erase because the following section moves into it. The headerless
  // section is never removed, which keeps sections_.back() valid in WriteString.
  for (size_t i = 0; i < sections_.size();) {
    if (sections_[i]->has_header && same_name(sections_[i]->name, section)) {
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
      erased = true;
    } else {
      ++i;
    }
  }
  if (erased) changed();
}

void TCustomIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  refresh();
  Section* s = find_section(section);
  if (!s) return;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (it->is_key && same_name(it->key, ident)) {
      // The erase invalidates the iterator, so the loop must be left here.
      s->entries.erase(it);
      changed();
      return;
    }
  }
}

bool TCustomIniFile::SectionExists(std::string_view section) const {
  refresh();
  return find_section(section) != nullptr;
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  refresh();
  Section* s = find_section(section);
  return s && s->find(ident);
}

void TCustomIniFile::UpdateFile() {
  // Written beside the file and renamed over it, so that a crash leaves the
  // old or the new file, never half of one.
  const std::string bytes = rtl::utf8_to_cp1252(render());
  // Same directory, because rename cannot cross file systems. mkstemp replaces the six X in place,
  // so temp then holds the real name.
  std::string temp = file_name_ + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) create_error(errno);
  // mkstemp creates the file for its owner alone, so the old file's mode is copied, or 0644 set
  // for a new one.
  struct stat st {};
  ::fchmod(fd, ::stat(file_name_.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked for; the loop goes on from done and retries after a
    // signal.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  int error = done < bytes.size() ? (errno ? errno : ENOSPC) : 0;
  // Flushed before the rename, so the name never points to data not yet on disk. Errors are
  // collected up to the end so that the descriptor is closed and the temporary file removed before
  // the throw.
  if (!error && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (!error && ::rename(temp.c_str(), file_name_.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    create_error(error);
  }
}

// Always throws; UpdateFile relies on that when it has no descriptor. The description is null for
// an unknown error number.
void TCustomIniFile::create_error(int error) const {
  const char* reason = strerrordesc_np(error);
  throw EFCreateError("Cannot create file \"" + file_name_ + "\". " + (reason ? reason : "Error"));
}

TMemIniFile::TMemIniFile(std::string file_name) : TCustomIniFile(std::move(file_name)) { load(); }

// Touches no file yet, so one that cannot be opened raises at the first access.
TIniFile::TIniFile(std::string file_name) : TCustomIniFile(std::move(file_name)) {}

void TIniFile::refresh() const { load(); }

// Each single write or deletion rewrites the whole file.
void TIniFile::changed() { UpdateFile(); }
