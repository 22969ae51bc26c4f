// The address file and the account file of a small company compared byte
// for byte with their golden files, and the export form's refusals.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/masterdata/A30_.h"
#include "app/masterdata/AdressExport.h"
#include "app/masterdata/tests/Parteien.h"
#include "platform/ui/UiTest.h"

namespace {

// Opened as binary so that line ends are compared as they stand. A file that cannot be opened
// reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every test starts on a company filled with the shared parties, the same data the golden files
// are compared against.
class AddressExport : public ui::test::FormTest, protected masterdata_test::parteien {
 protected:
  AddressExport() { seed(company_.c1()); }

  std::filesystem::path golden(const char* name) const {
    return std::filesystem::path(ZR_GOLDEN) / name;
  }
  // Makes the output folder when it is first needed, so a test can write at once.
  std::filesystem::path artefact(const char* name) const {
    const std::filesystem::path folder = std::filesystem::path(ZR_ARTEFACTS);
    std::filesystem::create_directories(folder);
    return folder / name;
  }

  data::testing::company_fixture company_;
};

TEST_F(AddressExport, BothFilesMatchTheirGoldenBytes) {
  for (auto [art, name] : {std::pair{masterdata::exportart::adressen, masterdata::adressen_datei},
                           std::pair{masterdata::exportart::konten, masterdata::konten_datei}}) {
    const std::filesystem::path out = artefact(name);
    masterdata::export_schreiben(out.string(), masterdata::export_zeilen(company_.c1(), art));
    EXPECT_EQ(read_file(out), read_file(golden(name))) << name;
  }
}

TEST_F(AddressExport, KeysOfSalutationDunningAndLock) {
  const char* keys = "OFKHWZBZ";
  // The position in keys is the salutation number: 0 gives "O", 2 gives "K". Numbers outside the
  // eight, such as 9 and -1, fall back to "O".
  for (int anrede = 0; anrede < 8; ++anrede) EXPECT_EQ(masterdata::anrede_schluessel(anrede), std::string(1, keys[anrede]));
  EXPECT_EQ(masterdata::anrede_schluessel(9), "O");
  EXPECT_EQ(masterdata::anrede_schluessel(-1), "O");
  EXPECT_EQ(masterdata::mahn_schluessel(0), "K");
  EXPECT_EQ(masterdata::mahn_schluessel(1), "F");
  // 8 * 14 is 112, whose low three bits are 0; adding 1 gives 113 and changes the expected key
  // from "K" to "V".
  EXPECT_EQ(masterdata::konditions_schluessel(8 * 14), "K");
  EXPECT_EQ(masterdata::konditions_schluessel(1 + 8 * 14), "V");
  EXPECT_EQ(masterdata::konditions_schluessel(2), "L");
  EXPECT_EQ(masterdata::konditions_schluessel(3), "K");
  // A separator forces quotes, and CR and LF each turn into a blank, hence the two blanks. A quote
  // at the start forces them too and is doubled; one inside a text, as in 17", leaves the column
  // as it is.
  EXPECT_EQ(masterdata::spalte("a;b\r\nc"), "\"a;b  c\"");
  EXPECT_EQ(masterdata::spalte("\"Sonne\" GmbH"), "\"\"\"Sonne\"\" GmbH\"");
  EXPECT_EQ(masterdata::spalte("Monitor 17\" Handel"), "Monitor 17\" Handel");
}

TEST_F(AddressExport, FormRefusesWithoutNameAndKeepsAnEarlierFileWhenWritingFails) {
  std::unique_ptr<TA30> form = CreateForm<TA30>();
  form->exportart = 0;
  form->Show();
  ui::test::settle();
  EXPECT_EQ(form->Caption(), "Export Adressdaten");
  ui::DialogScript script;
  // Answers are queued before the click, because the message opens and waits inside it.
  script.answer("Es wurde kein Dateiname angegeben!", mrOk);
  form->Edit1.clear();
  form->BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(form->ModalResult(), mrNone);

  // A folder where the temporary file would go cannot take it.
  const std::filesystem::path target = artefact("blocked.txt");
  // Clears what an earlier run may have left; a plain file of that name would make
  // create_directories fail.
  std::filesystem::remove_all(target.string() + ".tmp");
  std::filesystem::create_directories(target.string() + ".tmp");
  { std::ofstream(target, std::ios::binary) << "alt"; }
  script.answer("Die Datei " + target.string() + " konnte nicht erzeugt werden!", mrOk);
  form->Edit1.setText(QString::fromStdString(target.string()));
  form->BitBtn1.click();
  ui::test::settle();
  // The earlier content survives the failed attempt, so the target must not be touched before the
  // new file is complete.
  EXPECT_EQ(read_file(target), "alt");
  // With the folder gone the same form and file name succeed, which shows that a refusal leaves
  // the form usable.
  std::filesystem::remove_all(target.string() + ".tmp");

  script.answer("Die angegebene Datei wurde erzeugt.", mrOk);
  form->BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(read_file(target).substr(0, 7), "Nummer;");
  script.verify();
  form->Hide();
}

}  // namespace
