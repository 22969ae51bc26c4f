/*
 * Composes the shipping notice as an XHTML page in Memo1 and mails it. A change of note, carrier,
 * tracking number, back-order box or picker selection runs makeversandmitteilung, which has
 * sales::liefere settle the quantities and then writes the whole text anew. It reads the current
 * row of B1->VKLIEF, so start_new or a key search has to come first. Sending posts the row, builds
 * the text again, mails it and books a new note within one transaction; after a failure the tables
 * and the form are reloaded and the error is passed on.
 */
#include "app/sales/M1_.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentTable.h"
#include "app/report/TextVariables.h"
#include "app/sales/Lieferauswahl.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

namespace {

constexpr const char* kNeu = "neu";
// The same value as TK1::kArtLieferung, so that both forms use one offset and show a note under
// the same number.
constexpr int kArtLieferung = 72;
// The bit of "nachzuliefernde Pos. aufführen" in the option word, the same as CheckBox10 has in
// TK1.
constexpr int kNachliefern = 512;
constexpr int kName1 = 1, kName2 = 2, kStrasse = 3, kPlz = 4, kOrt = 5, kTelefon = 7, kEMail = 9;
constexpr int kEigenername = 32;
constexpr int kSmtpServer = 101, kAnmeldename = 102, kPasswort = 103;
constexpr int kWoerter = 3, kWortNummer = 1, kWortVom = 2;

constexpr const char* kVersandunternehmen[] = {"Deutsche Post (Warensendung)", "Deutsche Post (Brief)", "DHL (Päckchen)",
                                              "DHL (Paket)", "Hermes Logistik Group", "DPD", "GLS", "UPS",
                                              "Spedition"};
// Opens the table and leaves it open: whoever adds these lines must also add the closing tag after
// the rows.
constexpr const char* kTabellenkopf[] = {
    "<table width=\"808\" border=\"2\" frame=\"hsides\" cellspacing=\"0\" cellpadding=\"3\">",
    "<tr>",
    "<th width=\"41\" scope=\"col\">Pos.</th>",
    "<th width=\"54\" scope=\"col\">Anzahl</th>",
    "<th width=\"54\" scope=\"col\">Einheit</th>",
    "<th width=\"102\" scope=\"col\"><div align=\"left\">Artikel-Nr.</div></th>",
    "<th width=\"429\" scope=\"col\"><div align=\"left\">Artikel</div></th>",
    "</tr>"};

std::string setting(int number) { return C1->geteinstellungstr(number, 0, Date()); }

// Every value the body takes from the data, escaped for XHTML: the data
// layer's entities, and the apostrophe, which would end a quoted attribute.
std::string xhtml(const std::string& value) {
  std::string out;
  // The apostrophe is replaced after the filter has run, so the ampersand of its own entity is not
  // escaped a second time. O'Neil becomes O&#39;Neil.
  for (const char c : filterhtmlcontent(value)) {
    if (c == '\'')
      out += "&#39;";
    else
      out += c;
  }
  return out;
}

// One table row: position number, quantity, unit, article, designation.
void add_row(QStringList& lines, const std::string& nummer, const std::string& menge, const std::string& einheit,
             const std::string& artikel, const std::string& bezeichnung) {
  // Escaping happens here, so callers pass raw values.
  for (const std::string& line :
       {std::string("<tr>"), "<td><div align=\"center\">" + xhtml(nummer) + "</div></td>",
        "<td><div align=\"right\">" + xhtml(menge) + "</div></td>",
        "<td><div align=\"center\">" + xhtml(einheit) + "</div></td>", "<td>" + xhtml(artikel) + "</td>",
        "<td>" + xhtml(bezeichnung) + "</td>", std::string("</tr>")})
    lines << QString::fromStdString(line);
}

// The lines are markup and go in unchanged; values inside them must already have passed through
// xhtml.
void add_lines(QStringList& lines, std::initializer_list<std::string> more) {
  for (const std::string& line : more) lines << QString::fromStdString(line);
}

int vorgang() { return B1->VK.FieldByName("Nr").AsInteger(); }
int kunde() { return B1->VK.FieldByName("Kunde").AsInteger(); }

}  // namespace

TM1::TM1()
    : Panel1(this),
      Label1(&Panel1),
      ComboBox1(&Panel1),
      Label2(&Panel1),
      ComboBox2(&Panel1),
      Label3(&Panel1),
      Edit1(&Panel1),
      CheckBox10(&Panel1),
      BitBtn2(&Panel1),
      BitBtn20(&Panel1),
      Memo1(this) {
  // build comes first because it makes ComboBox2 editable: without that, lineEdit() in
  // connect_controls would return null.
  build();
  connect_controls();
}

void TM1::build() {
  SetName("M1");
  SetCaption("Versandmitteilung");
  SetClientSize(900, 600);
  Label1.setText("Versandmittei- lung/ Lieferung");
  Label1.setBuddy(&ComboBox1);
  Label2.setText("Versand- unternehmen");
  Label2.setBuddy(&ComboBox2);
  ComboBox2.setEditable(true);
  for (const char* carrier : kVersandunternehmen) ComboBox2.addItem(QString::fromUtf8(carrier));
  // No carrier is preset, neither as entry nor as text, so the sentence about the carrier is left
  // out until one is given.
  ComboBox2.setCurrentIndex(-1);
  ComboBox2.clearEditText();
  Label3.setText("Tracking- nummer");
  Label3.setBuddy(&Edit1);
  CheckBox10.setText(QString::fromUtf8("nachzuliefernde Pos. aufführen"));
  BitBtn2.setText(QString::fromUtf8("Lieferpositionen auswählen..."));
  BitBtn20.setText("EMail senden");
  BitBtn20.setDefault(true);
  Memo1.setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* column = new QVBoxLayout(&Panel1);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &ComboBox1, &Label2, &ComboBox2, &Label3, &Edit1,
                                                    &CheckBox10, &BitBtn2, &BitBtn20})
    column->addWidget(w);
  column->addStretch();
  auto* main = new QHBoxLayout(this);
  main->addWidget(&Panel1);
  main->addWidget(&Memo1, 1);
}

void TM1::connect_controls() {
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  // activated reports only a user's choice, so filling the list from code does not start a reload.
  connect(&ComboBox1, &QComboBox::activated, this, guarded([this] { ComboBox1Exit(); }));
  connect(&ComboBox2, &QComboBox::activated, this, guarded([this] { makeversandmitteilung(); }));
  // A typed carrier does not have to be in the list; this catches it when Enter is pressed or the
  // field loses focus.
  connect(ComboBox2.lineEdit(), &QLineEdit::editingFinished, this, guarded([this] { makeversandmitteilung(); }));
  connect(&CheckBox10, &QCheckBox::clicked, this, guarded([this] { makeversandmitteilung(); }));
  connect(&Edit1, &QLineEdit::editingFinished, this, guarded([this] { makeversandmitteilung(); }));
  connect(&BitBtn2, &QPushButton::clicked, this, guarded([this] { open_picker(); }));
  connect(&BitBtn20, &QPushButton::clicked, this, guarded([this] { BitBtn20Click(); }));
}

void TM1::FormCreate() { ApplyProgramLook(); }

// Sending needs a customer address with an @ and all three mail settings filled; one empty setting
// is enough to refuse.
bool TM1::mail_possible() const {
  if (C1->getEmail(kunde()).find('@') == std::string::npos) return false;
  for (const int number : {kSmtpServer, kAnmeldename, kPasswort})
    if (setting(number).empty()) return false;
  return true;
}

void TM1::FormShow() {
  // As FormHide destroys the picker, each showing begins with a new one.
  if (!alp_) {
    alp_ = CreateForm<TALP>();
    ALP = alp_.get();
    if (Sizes != nullptr) Sizes->sset(*alp_);
  }
  // Reset once per showing, so the notice about undeliverable articles appears at most once
  // however often the text is rebuilt.
  meldung = false;
  const bool retoure = B1->VK.FieldByName("Retoure").AsInteger() >= 1;
  for (QWidget* w : std::initializer_list<QWidget*>{&BitBtn2, &CheckBox10, &Label2, &Label3}) w->setVisible(!retoure);
  fill_choice();
  // fill_choice has selected the first entry, so this tells whether the operation still has
  // something to deliver.
  if (is_new())
    start_new(true);
  else
    B1->VKLIEF.FindKey({TVariant(vorgang()), TVariant(ComboBox1.currentText().toInt() - C1->getOffset(kArtLieferung))});
  // A new row is already in insert state; only a stored one has to be opened for editing.
  if (!is_new()) B1->VKLIEF.Edit();
  BitBtn2.setEnabled(is_new());
  // Filled before the text is built, because liefere looks up each open position in the picker.
  fill_picker();
  makeversandmitteilung();
}

void TM1::FormHide() {
  // A notice that was not sent leaves no row behind. B1 is tested because the form may hide after
  // the data module has gone.
  if (B1 != nullptr && B1->VKLIEF.State() == dsInsert) B1->VKLIEF.Cancel();
  if (alp_) {
    if (Sizes != nullptr) Sizes->sstore(*alp_);
    ALP = nullptr;
    alp_.reset();
  }
}

void TM1::fill_choice() {
  bool bestaetigen = false, rechnen = false;
  const int vg = vorgang();
  C1->VKneueVorhanden(vg, bestaetigen, neuevorhanden, rechnen);
  ComboBox1.clear();
  // "neu" goes in ahead of the stored notes, so index 0 selects it whenever it exists.
  if (neuevorhanden) ComboBox1.addItem(kNeu);
  TVDRTable& lief = B1->VKLIEF;
  // Limits the loop to this operation's notes; CancelRange opens the table again for the searches
  // by key.
  lief.SetRange({TVariant(vg)}, {TVariant(vg)});
  for (lief.First(); !lief.Eof(); lief.Next())
    ComboBox1.addItem(QString::number(lief.FieldByName("Nr").AsInteger() + C1->getOffset(kArtLieferung)));
  lief.CancelRange();
  ComboBox1.setCurrentIndex(0);
}

void TM1::start_new(bool with_defaults) {
  TVDRTable& lief = B1->VKLIEF;
  // An insert left pending would be posted by Append, so it is dropped first.
  if (lief.State() == dsInsert) lief.Cancel();
  lief.Append();
  lief.FieldByName("Vorgang").SetAsInteger(vorgang());
  lief.FieldByName("Nr").SetAsInteger(C1->VKGetNextNr("Lieferung", 0));
  // Switching back to "neu" in the open form stops here, which keeps the user's setting of
  // CheckBox10 and sets no text numbers.
  if (!with_defaults) return;
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, offset = 0;
  C1->getStandard(kArtLieferung, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  // Tests the single bit: 513 & 512 is 512 and checks the box, 15 & 512 is 0 and clears it.
  CheckBox10.setChecked((positionen & kNachliefern) != 0);
  lief.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
  lief.FieldByName("Schluss").SetAsInteger(schluss);
  lief.FieldByName("Anlage").SetAsInteger(anlage);
  // The whole option word is kept, not just the bit used here, since the delivery note form reads
  // its boxes from this field.
  lief.FieldByName("Positionen").SetAsInteger(positionen);
}

void TM1::fill_picker() {
  if (alp_) C1->VKmakeLieferbarListe(*alp_, vorgang(), alp_->tab1, alp_->tab2);
}

void TM1::open_picker() {
  if (!alp_) return;
  // As wide as the option column plus one side of the frame, so the text beside it stays visible.
  alp_->SetBounds(Left(), Top(), (Width() - ClientWidth()) / 2 + Panel1.width(), Height());
  alp_->ShowModal();
  makeversandmitteilung();
}

void TM1::ComboBox1Exit() {
  const QString text = ComboBox1.currentText();
  bool number = false;
  const int shown = text.toInt(&number);
  // Anything but a number or "neu" leaves the current row and text alone.
  if (!number && text != kNeu) return;
  BitBtn2.setEnabled(text == kNeu);
  TVDRTable& lief = B1->VKLIEF;
  // Needed before the key search as well: a new note that is given up must not be stored by moving
  // to another row.
  if (lief.State() == dsInsert) lief.Cancel();
  if (text == kNeu)
    start_new(false);
  else
    lief.FindKey({TVariant(vorgang()), TVariant(shown - C1->getOffset(kArtLieferung))});
  fill_picker();
  makeversandmitteilung();
}

void TM1::makeversandmitteilung() {
  // Disabled until the text is complete. If an exception ends the method early, an outdated text
  // cannot be sent.
  BitBtn20.setEnabled(false);
  TVDRTable& lief = B1->VKLIEF;
  sales::lieferumfang umfang;
  umfang.vg = vorgang();
  // A list with the single entry 1007 means one stored note and nothing open, so the full ordered
  // quantities count. With "neu" and 1007 in the list, choosing 1007 shows what that note holds.
  umfang.art = is_new() ? sales::lieferumfang::beleg::neu
               : ComboBox1.count() == 1 ? sales::lieferumfang::beleg::einziger
                                        : sales::lieferumfang::beleg::gespeichert;
  umfang.nr = lief.FieldByName("Nr").AsInteger();
  umfang.picker = alp_.get();
  umfang.nachliefern = CheckBox10.isChecked();
  // The row's state is asked and not is_new(): once BitBtn20Click has posted the row the list
  // still says "neu", but the notice about stock is no longer due.
  umfang.ungespeichert = lief.State() == dsInsert;
  umfang.datum = getdat(lief.FieldByName("Datum").AsDateTime());
  const sales::lieferung l = sales::liefere(umfang, meldung);

  QStringList lines;
  add_lines(lines, {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\">", "<head>",
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />",
                    "<title>" + xhtml(setting(kName1)) + " - Versandmitteilung</title>", "</head>", "<body>",
                    "<font face=\"Arial, Helvetica, sans-serif\">", "<p>" + xhtml(fillin(kunde(), "ANREDE")) + "</p>",
                    "<p>Ihre Bestellung" + xhtml(fillin(kunde(), " BESTELLUNG")) +
                        " wurde bearbeitet und wird heute versendet. Geliefert werden:</p>"});
  for (const char* line : kTabellenkopf) lines << line;
  // Positions this note does not deliver come back with quantity 0 and are skipped; negative
  // quantities of a return are listed.
  for (const sales::gelieferte_position& g : l.positionen)
    if (g.menge != 0)
      add_row(lines, g.nummer, FloatToStr(g.menge), g.position.einheit, g.position.artikel, g.position.bezeichnung);
  lines << "</table>";
  const std::string carrier = ComboBox2.currentText().toStdString();
  const std::string tracking = Edit1.text().toStdString();
  if (!carrier.empty()) add_lines(lines, {"<p>Der Versand erfolgt durch " + xhtml(carrier) + "</p>"});
  if (!tracking.empty()) add_lines(lines, {"<p>Die Trackingnummer lautet " + xhtml(tracking) + "</p>"});
  if (!l.nachlieferung.empty()) {
    lines << "<p>Folgende Artikel werden nachgeliefert:</p>";
    for (const char* line : kTabellenkopf) lines << line;
    // The parts are picked in the table's column order, which differs from the tagged line's:
    // quantity 3 and unit 4 come before article 2.
    for (const std::string& n : l.nachlieferung)
      add_row(lines, report::getteil(1, n), report::getteil(3, n), report::getteil(4, n), report::getteil(2, n),
              report::getteil(5, n));
    lines << "</table>";
  }
  // The paragraph stays open here, so that the optional second name can follow on its own line
  // before it is closed.
  add_lines(lines, {"<p>Mit freundlichen Gr&uuml;&szlig;en</p>", "<p>" + xhtml(setting(kName1))});
  if (!setting(kName2).empty()) add_lines(lines, {"<br />" + xhtml(setting(kName2))});
  add_lines(lines, {"</p>", "<p>" + xhtml(setting(kStrasse)) + "<br />",
                    xhtml(setting(kPlz)) + " " + xhtml(setting(kOrt)) + "</p>",
                    "<p>Telefon  " + xhtml(setting(kTelefon)) + "</p>",
                    "<a href='mailto:" + xhtml(setting(kEMail)) + "'>" + xhtml(setting(kEMail)) + "</a>", "</font>", "</body>",
                    "</html>"});
  Memo1.setPlainText(lines.join('\n'));
  // Enabled again only now, and only if a mail can go out at all.
  BitBtn20.setEnabled(mail_possible());
}

std::string TM1::fillin(int kunde, const std::string& text) {
  TVDRTable& vk = B1->VK;
  TVDRTable& lief = B1->VKLIEF;
  const std::string nummer = vk.FieldByName("BestNummer").AsString();
  const std::string bestdatum =
      vk.FieldByName("BestDatum").IsNull() ? std::string() : vk.FieldByName("BestDatum").AsString();
  // A date of 0 counts as no date, just like an empty field.
  const bool datiert = vk.FieldByName("BestDatum").AsDateTime() > 0;
  // Names with a leading blank include it in what is replaced, so their values bring their own
  // blank. The functions refer to local variables and are used only before this method returns.
  const std::vector<report::text_variable> table = {
      {"ANREDE", false, [&] { return C1->getBriefAnrede(kunde, 0); }},
      {"EIGENERNAME", true,
       [&] { return C1->geteinstellungstr(kEigenername, 0, lief.FieldByName("Datum").AsDateTime()); }},
      {" BESTELLUNG", false,
       [&, this] {
         const std::string nr = " " + C1->getstring(spr, kWoerter, kWortNummer) + " " + nummer;
         const std::string vom = " " + C1->getstring(spr, kWoerter, kWortVom) + " " + bestdatum;
         // Four cases: number and date, number alone, date alone, or nothing at all, in which case
         // the sentence closes up without a gap.
         if (!nummer.empty()) return datiert ? nr + vom : nr;
         return datiert ? vom : std::string();
       }},
      {" BESTELLDATUM", false, [&] { return " " + bestdatum; }},
      {" BESTELLNR", false, [&] { return nummer.empty() ? std::string(" ") : " Nr." + nummer; }},
      {" BESTELLER", false,
       [&] {
         const std::string besteller = vk.FieldByName("Besteller").AsString();
         return besteller.empty() ? std::string(" ") : " (" + besteller + ")";
       }},
  };
  // The sender's variables are replaced first, so the table is applied to a text that already
  // contains their values.
  return report::fill_in(fillinabsender(text), table);
}

void TM1::BitBtn20Click() {
  // Read once at the start, because the steps below must all take the same view of whether the
  // note is new.
  const bool neu = is_new();
  TVDRTable& vk = B1->VK;
  TVDRTable& lief = B1->VKLIEF;
  try {
    // The note, the mail and the booking go together: a failed mail or
    // booking leaves no note, and the notice goes out before the booking.
    data::write_transaction transaction(C1->transaction_database());
    report::output_guard guard;
    // An operation without an order date gets the present time, posted before the text is built,
    // so the notice can quote it.
    if (vk.FieldByName("BestDatum").IsNull() || !(vk.FieldByName("BestDatum").AsDateTime() > 0)) {
      if (vk.State() != dsEdit && vk.State() != dsInsert) vk.Edit();
      vk.FieldByName("BestDatum").SetAsDateTime(Now());
      vk.Post();
    }
    if (lief.State() != dsEdit && lief.State() != dsInsert) lief.Edit();
    // Sending a stored note again keeps its original date.
    if (neu) lief.FieldByName("Datum").SetAsDateTime(Now());
    lief.Post();
    // Built again after the posts, so that the mail carries the final date and AktAnzahl holds the
    // quantities the booking below uses.
    makeversandmitteilung();
    send_notice();
    // Stands between mail and booking, so that a failed output ends the run before anything is
    // booked.
    guard.check();
    // Only a new note is booked; sending a stored one again must not count its delivery twice.
    if (neu) C1->VKaddLieferung(lief.FieldByName("Vorgang").AsInteger(), lief.FieldByName("Nr").AsInteger());
    transaction.commit();
  } catch (...) {
    // The try block has been left, so the transaction is already over and the tables read the rows
    // as they were before. Both data modules hold tables the run may have changed.
    sales::lies_neu({&B1->VKLIEF, &B1->VK, &B1->VKPOS, &C1->VKLIEF, &C1->VKPOS, &C1->VKART, &C1->AEI});
    try {
      // Cancelling the edits also removed the pending row, so the choice is loaded again to give
      // the form a valid row and text.
      ComboBox1Exit();
    } catch (...) {
      // The first failure is the one the user is shown.
    }
    throw;
  }
  // Reached only after the commit; after a failure the form stays open.
  SetModalResult(mrOk);
}

void TM1::send_notice() {
  const int k = kunde();
  if (!C1->KK.Locate("Nr", TVariant(k), {})) return;
  TVDRTable& lief = B1->VKLIEF;
  report::document_mail mail;
  mail.address = C1->KK.FieldByName("Email").AsString();
  mail.name = C1->KK.FieldByName("Name1").AsString();
  // The body is the XHTML source shown in Memo1, so the text must have been built before this
  // call.
  mail.body = Memo1.toPlainText().toStdString();
  // Note 7 with an offset of 1000, order A12 and customer 35 give "Versandmitteilung Nr.
  // 1007-A12-35".
  mail.subject = "Versandmitteilung Nr. " + IntToStr(lief.FieldByName("Nr").AsInteger() + C1->getOffset(kArtLieferung)) +
                 "-" + B1->VK.FieldByName("Auftrag").AsString() + "-" + IntToStr(k);
  report::send_document(mail);
}
