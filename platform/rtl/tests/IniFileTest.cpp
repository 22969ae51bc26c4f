/*
 * Checks the INI classes by the exact bytes they leave on disk as well as by the values they read
 * back. The fixture gives a test its own path; the test fills that file with write_bytes or
 * through an ini object and looks at the result with read_bytes, so the reader under test does not
 * have to vouch for the writer. Strings passed to the ini objects are UTF-8, while the saved file
 * is expected in Windows-1252. Objects on one path share nothing but that file, so the order of
 * writes, UpdateFile and new objects matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/rtl/IniFile.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/StringList.h"

namespace {

// Goes through the raw stream, so CR LF and single-byte umlauts are compared as stored. The length
// comes from Size, not from a terminating zero.
std::string read_bytes(const std::string& path) {
  TMemoryStream s;
  s.LoadFromFile(path);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// The stream is gone when the function returns, so an ini object made afterwards finds the file
// closed.
void write_bytes(const std::string& path, const std::string& bytes) {
  TFileStream s(path, fmCreate);
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::vector<std::string> items(const TStrings& list) {
  std::vector<std::string> r;
  for (int i = 0; i < list.Count(); ++i) r.push_back(list[i]);
  return r;
}

class IniFile : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so two tests of this fixture do not meet in one file.
    path_ = testing::TempDir() + "rtl_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".INI";
    // A file left by an aborted run would be loaded by the first ini object and change the
    // expected bytes. Failure is ignored, since normally there is nothing to remove.
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

// The program's own file: ports, a server address and the running company
// under sections named after the computer, one section per company slot.
TEST_F(IniFile, WrittenReadWrittenAgainIsByteIdentical) {
  {
    TMemIniFile ini(path_);
    for (auto [key, port] : {std::pair{"Http", 8030}, {"Ftp1", 8031}, {"Ftp2", 8032}}) {
      ini.WriteInteger("Ports", key, port);
    }
    ini.WriteString("B\xC3\x9C" "RO-PC3ZR45Server", "IP", "192.168.0.10");
    ini.WriteInteger("B\xC3\x9C" "RO-PC3Aktuell", "Mandant", 0);
    ini.WriteInteger("1", "Datenbankmodus", 1);
    ini.WriteString("1", "BackupPath", "C:\\Sicherung\\M\xC3\xBCller");
    ini.UpdateFile();
  }
  const std::string first = read_bytes(path_);
  // Sections and keys stand in the order they were first written, with a blank line between
  // sections but none after the last. The UTF-8 pair C3 9C becomes the single byte DC, and C3 BC
  // becomes FC.
  EXPECT_EQ(first,
            "[Ports]\r\nHttp=8030\r\nFtp1=8031\r\nFtp2=8032\r\n\r\n"
            "[B\xDCRO-PC3ZR45Server]\r\nIP=192.168.0.10\r\n\r\n"
            "[B\xDCRO-PC3Aktuell]\r\nMandant=0\r\n\r\n"
            "[1]\r\nDatenbankmodus=1\r\nBackupPath=C:\\Sicherung\\M\xFCller\r\n");
  {
    TMemIniFile ini(path_);
    // Saves without any change. A blank line added on each pass, or an umlaut converted twice,
    // would show in the comparison below.
    ini.UpdateFile();
  }
  EXPECT_EQ(read_bytes(path_), first);
  TMemIniFile ini(path_);
  // The lower-case umlaut C3 BC has to find the section written with C3 9C, so ignoring case must
  // go beyond ASCII letters.
  EXPECT_EQ(ini.ReadString("b\xC3\xBC" "ro-pc3zr45server", "ip", ""), "192.168.0.10");
  EXPECT_EQ(ini.ReadString("1", "BackupPath", ""), "C:\\Sicherung\\M\xC3\xBCller");
}

TEST_F(IniFile, HandEditedFileKeepsItsLines) {
  const std::string text =
      "; Einstellungen\r\n[Ports]\r\n  Http = 8030 \r\n; alter Port\r\nFtp1=8031\r\n\r\n"
      "[PC1ZR45Server]\r\nIP=localhost\r\n";
  write_bytes(path_, text);
  TMemIniFile ini(path_);
  // Blanks around name and value do not count on reading: "  Http = 8030 " yields 8030.
  EXPECT_EQ(ini.ReadInteger("PORTS", "HTTP", 0), 8030);
  ini.UpdateFile();
  EXPECT_EQ(read_bytes(path_), text);  // untouched lines stay as they were
  ini.WriteInteger("Ports", "Ftp2", 8032);
  // Finds the existing Http line despite the other case. The line keeps its place and its spelling
  // of the name but loses its blanks, and the new Ftp2 goes in before the blank line that ends the
  // section.
  ini.WriteString("Ports", "http", "9000");
  ini.UpdateFile();
  EXPECT_EQ(read_bytes(path_),
            "; Einstellungen\r\n[Ports]\r\nHttp=9000\r\n; alter Port\r\nFtp1=8031\r\nFtp2=8032\r\n\r\n"
            "[PC1ZR45Server]\r\nIP=localhost\r\n");
}

TEST_F(IniFile, ReadsLfAndCrFilesAndTypedValues) {
  // The lone CR after "true" has to end that line; otherwise Empty would become part of the value
  // of Word and not exist as a key.
  write_bytes(path_, "[A]\nInt=42\nHex=0x1F\nBad=4x\nOn=1\nOff=0\nWord=true\rEmpty=\n");
  TMemIniFile ini(path_);
  EXPECT_EQ(ini.ReadInteger("A", "Int", -1), 42);
  EXPECT_EQ(ini.ReadInteger("A", "Hex", -1), 31);
  // A number with trailing text is not read in part: "4x" gives the default -1, not 4.
  EXPECT_EQ(ini.ReadInteger("A", "Bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("A", "Missing", -1), -1);
  // The defaults here are the opposite of the stored values, so a default returned by mistake
  // cannot pass.
  EXPECT_TRUE(ini.ReadBool("A", "On", false));
  EXPECT_FALSE(ini.ReadBool("A", "Off", true));
  EXPECT_TRUE(ini.ReadBool("A", "Word", true));  // no number: the default
  EXPECT_FALSE(ini.ReadBool("A", "Word", false));
  EXPECT_EQ(ini.ReadString("A", "Empty", "x"), "");  // present but empty
  EXPECT_TRUE(ini.ValueExists("A", "empty"));
  EXPECT_FALSE(ini.ValueExists("A", "Missing"));
  // Int exists in section A only; a search that ignored the section would find it.
  EXPECT_FALSE(ini.ValueExists("B", "Int"));
  EXPECT_EQ(ini.ReadString("B", "Int", "dflt"), "dflt");
}

TEST_F(IniFile, FileSavedWithAByteOrderMarkKeepsItsFirstSection) {
  struct mark_case {
    const char* what;
    std::string bytes;
    std::string name;  // the value of [1] Name as read
  };
  // A mark left in place would stand before "[1]", and the line would no longer begin with a
  // bracket. The mark alone does not settle the encoding: in the second case the byte FC followed
  // by "l" is not valid UTF-8, so the text must be read as Windows-1252.
  const std::vector<mark_case> cases = {
      {"UTF-8 after the mark", "\xEF\xBB\xBF[1]\r\nDatenbankmodus=1\r\nName=M\xC3\xBCller\r\n[2]\r\nDatenbankmodus=0\r\n",
       "M\xC3\xBCller"},
      {"Windows-1252 after the mark", "\xEF\xBB\xBF[1]\nDatenbankmodus=1\nName=M\xFCller\n", "M\xC3\xBCller"},
      {"no mark", "[1]\r\nDatenbankmodus=1\r\nName=M\xFCller\r\n", "M\xC3\xBCller"},
  };
  for (const mark_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path_, c.bytes);
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("1", "Datenbankmodus", 0), 1);
    EXPECT_EQ(ini.ReadString("1", "Name", ""), c.name);
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(items(sections).front(), "1");
    // Written back in the program's own format: no mark, Windows-1252.
    ini.WriteInteger("1", "Datenbankmodus", 0);
    const std::string written = read_bytes(path_);
    // rfind with position 0 matches only at the very start, so a mark still in the file fails the
    // test, while the section [2] of the first case may follow.
    EXPECT_EQ(written.rfind("[1]\r\nDatenbankmodus=0\r\nName=M\xFCller\r\n", 0), 0u) << written;
  }
}

TEST_F(IniFile, SectionsAndKeysListedEditedAndErased) {
  TMemIniFile ini(path_);
  ini.WriteString("Eins", "a", "1");
  ini.WriteString("Zwei", "b", "2");
  ini.WriteString("Zwei", "c", "3");
  ini.WriteBool("Drei", "d", true);
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(items(list), (std::vector<std::string>{"Eins", "Zwei", "Drei"}));
  // The list still holds three section names here; the exact comparison shows that they are
  // replaced, not added to.
  ini.ReadSection("zwei", list);
  EXPECT_EQ(items(list), (std::vector<std::string>{"b", "c"}));
  ini.ReadSectionValues("Zwei", list);
  EXPECT_EQ(items(list), (std::vector<std::string>{"b=2", "c=3"}));
  ini.DeleteKey("Zwei", "B");
  ini.EraseSection("EINS");
  EXPECT_FALSE(ini.SectionExists("Eins"));
  EXPECT_TRUE(ini.SectionExists("zwei"));
  ini.UpdateFile();
  // The erased first section takes its blank line along, so the file starts with [Zwei]. WriteBool
  // stored true as 1.
  EXPECT_EQ(read_bytes(path_), "[Zwei]\r\nc=3\r\n\r\n[Drei]\r\nd=1\r\n");
}

TEST_F(IniFile, MemIniWritesOnlyOnUpdateIniFileAtOnce) {
  TMemIniFile mem(path_);
  mem.WriteString("S", "k", "v");
  EXPECT_NE(::access(path_.c_str(), F_OK), 0);  // nothing on disk yet
  TIniFile direct(path_);
  direct.WriteString("S", "k", "direct");
  TIniFile other(path_);
  // The value "v" is still only in the memory of mem, so the file holds what direct wrote.
  EXPECT_EQ(other.ReadString("S", "k", ""), "direct");
  direct.WriteInteger("S", "n", 5);
  EXPECT_EQ(other.ReadInteger("S", "n", 0), 5);  // sees the other object's change
  EXPECT_EQ(read_bytes(path_), "[S]\r\nk=direct\r\nn=5\r\n");
}

TEST_F(IniFile, TextOutsideWindows1252BecomesQuestionMark) {
  TMemIniFile ini(path_);
  ini.WriteString("S", "k", "\xE2\x82\xAC \xCE\xA9");  // € Ω
  ini.UpdateFile();
  // The euro sign has the code 80 in Windows-1252, the omega has none. The loss is final: reading
  // back gives the question mark.
  EXPECT_EQ(read_bytes(path_), "[S]\r\nk=\x80 ?\r\n");
  TMemIniFile back(path_);
  EXPECT_EQ(back.ReadString("S", "k", ""), "\xE2\x82\xAC ?");
}

// A value or name that would add lines or sections is refused, and nothing changes.
TEST_F(IniFile, StructureBreakingEntriesRefused) {
  TIniFile ini(path_);
  ini.WriteString("Ports", "Http", "8030");
  const std::string before = read_bytes(path_);
  struct {
    const char* section;
    const char* key;
    const char* value;
  } bad[] = {{"Ports", "IP", "1.2.3.4\r\n[Ports]\r\nHttp=1"}, {"Ports", "a=b", "1"},  {"Po]rts", "a", "1"},
             {"Ports\n", "a", "1"},                          {"", "a", "1"},         {"Ports", "", "1"},
             {"Ports", "[x", "1"},                           {"Ports", ";c", "1"}};
  for (const auto& b : bad) {
    EXPECT_THROW(ini.WriteString(b.section, b.key, b.value), EIniFileException) << b.key;
  }
  EXPECT_EQ(read_bytes(path_), before);
}

TEST_F(IniFile, UnwritableFileRaisesAndKeepsOldContent) {
  TIniFile ok(path_);
  ok.WriteString("S", "k", "v");
  // The folder does not exist. Neither the constructor nor WriteString reports that; the error
  // comes when UpdateFile has to create the file.
  TMemIniFile bad(testing::TempDir() + "rtl_no_such_dir/ZR45.INI");
  bad.WriteString("S", "k", "v");
  EXPECT_THROW(bad.UpdateFile(), EFCreateError);
  EXPECT_EQ(read_bytes(path_), "[S]\r\nk=v\r\n");
}

}  // namespace
