// The printer of a form family: chosen, stored in the workstation settings
// and made current, falling back to the system's default.

#include <string>
#include <vector>

#include "app/data/PrinterPort.h"
#include "app/rules/tests/Seed.h"

namespace {

using namespace rules_test;

class fake_printers : public data::printer_port {
 public:
  std::vector<std::string> printers() override { return names; }
  std::string default_printer() override { return standard; }
  bool select(int index) override {
    selected.push_back(index);
    return index != refused;
  }
  std::vector<std::string> names{"Laser", "Etiketten", "Farbe"};
  std::string standard = "Etiketten";
  int refused = -2;
  std::vector<int> selected;
};

class PrinterChoice : public company_suite<PrinterChoice> {
 public:
  static void seed(TC1&) {}
};

// The stored index and name of family art.
std::pair<std::string, std::string> stored(TC1& c1, int art) {
  if (!c1.EUD.FindKey({TVariant(93 + art)})) return {"none", "none"};
  return {c1.EUD.FieldByName("Wert").AsString(), c1.EUD.FieldByName("Feld").AsString()};
}

TEST_F(PrinterChoice, ChosenStoredAndFallingBackToTheDefault) {
  fake_printers port;
  c1().set_printer_port(&port);
  const struct {
    int art;
    std::string aktuell, standard;
    int expected;
    std::string name;
  } cases[] = {
      {1, "Farbe", "Etiketten", 2, "Farbe"},
      {1, "", "Etiketten", 2, "Farbe"},       // the stored one
      {1, "Fax", "Etiketten", 1, "Etiketten"}, // not installed
      {2, "", "Laser", 0, "Laser"},           // nothing stored yet
      {2, "Weg", "Weg", -1, ""},              // default not in the list
  };
  for (const auto& c : cases) {
    port.standard = c.standard;
    EXPECT_EQ(c1().getsetprinter(c.art, c.aktuell), c.expected) << c.aktuell;
    EXPECT_EQ(port.selected.back(), c.expected) << c.aktuell;
    EXPECT_EQ(stored(c1(), c.art), std::make_pair(IntToStr(c.expected), c.name)) << c.aktuell;
  }
  // A stored index beyond the list falls back and is stored anew.
  c1().getsetprinter(1, "Farbe");
  port.names = {"Laser"};
  port.standard = "Laser";
  EXPECT_EQ(c1().getsetprinter(1, ""), 0);
  EXPECT_EQ(stored(c1(), 1), std::make_pair(std::string("0"), std::string("Laser")));
  // A printer that cannot be made current leaves the system's default.
  port.refused = 0;
  EXPECT_EQ(c1().getsetprinter(1, ""), -1);
  EXPECT_EQ(port.selected.back(), -1);
  EXPECT_EQ(c1().getstandarddruckername(), "Laser");
  c1().set_printer_port(nullptr);
}

}  // namespace
