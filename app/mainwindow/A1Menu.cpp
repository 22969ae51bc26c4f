// The main menu of the main window: the entries open the forms of later
// folders by class name; a few do work of their own in steps.

#include "app/mainwindow/A1Menu.h"

#include <memory>

#include <QShortcut>
#include <QTimer>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Datenbank.h"
#include "app/data/FieldCodes.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/ListBoxPort.h"
#include "app/mainwindow/PK_.h"
#include "app/mainwindow/TR_.h"
#include "app/mainwindow/Y1_.h"
#include "app/session/D_Z1_.h"
#include "app/session/Ordner.h"
#include "app/session/Timermessage_.h"
#include "platform/os/ShellOpen.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Placement.h"

namespace mainwindow {

namespace {

bool shell_open_document(const std::string& path) { return os::shell_open(path); }

}  // namespace

// HandbuchClick opens its document through this pointer, so another function of the same signature
// can take the place of the shell call. It must not be null.
bool (*dokument_oeffnen)(const std::string& path) = shell_open_document;

// Repeats a run in portions: lauf gets the number to start at and returns the next one. Results of
// 501, 1001 and 0 mean calls with 1, 501 and 1001. 0 ends the loop, and so does a result equal to
// its start, which would otherwise repeat for ever.
void konten_austauschen(const std::function<int(int)>& lauf) {
  int start = 1;
  for (int next = lauf(start); next != 0 && next != start; next = lauf(start)) start = next;
}

std::string handbuch_pfad() {
  // Built from the program folder, so the working directory has no influence on it.
  return (session::programmordner() / "Dokumentation" / "zr45v2.pdf").string();
}

}  // namespace mainwindow

namespace {

constexpr const char* kNichtsZuMahnen = "Es gibt nichts zu mahnen. Herzlichen Glückwunsch.";
constexpr const char* kNurVorauszahlung = "Für den Kunden ist die Sperre \"nur Vorauszahlung\" vermerkt.";
constexpr const char* kLiefersperre = "Für den Kunden ist eine Liefersperre vermerkt.";
// The two values DBEdit2Exit looks for in the remainder of "Konditionen"; any other remainder
// gives no message.
constexpr int kVorauszahlung = 1;
constexpr int kSperre = 2;
constexpr int kAbTabelle = 1;  // the purchase page, "Eingang (Abwicklung)"

}  // namespace

void TA1::build_menu() {
  // The handler is copied into the connection, as it has to outlive this function.
  auto on = [this](QAction* action, auto handler) {
    connect(action, &QAction::triggered, this, [this, handler] { ui::guarded([&] { handler(); }); });
    return action;
  };
  // An entry of the bar itself runs once the bar is done with the click: a
  // modal window opened inside the bar's click found the mouse still held
  // by the bar and took input only after a second click.
  auto on_bar = [this](const char* caption, auto handler) {
    QAction* action = MainMenu1.addAction(QString::fromUtf8(caption));
    connect(action, &QAction::triggered, this, [this, handler] {
      // With the window as context, a call still waiting is dropped when the window is destroyed.
      QTimer::singleShot(0, this, [handler] { ui::guarded([&] { handler(); }); });
    });
    return action;
  };
  // Makes an entry that does nothing but open a form: inside the given menu, or on the bar itself
  // if menu is null. The class name is kept as a bare pointer for as long as the entry lives, so
  // only strings that last that long may be passed.
  auto standard = [this, &on, &on_bar](QMenu* menu, const char* caption, const char* klasse, bool post) {
    const auto open = [this, klasse, post] { menu_form(klasse, post); };
    return menu != nullptr ? on(menu->addAction(QString::fromUtf8(caption)), open) : on_bar(caption, open);
  };

  Einstellungen1 = standard(nullptr, "&Einstellungen", mainwindow::kTEinstell, false);

  QMenu* auswertungen = MainMenu1.addMenu(QString::fromUtf8("&Auswertungen"));
  OffeneAusgaenge1 = on(auswertungen->addAction(QString::fromUtf8("offene &Ausgänge...")), [this] {
    // zeige_fenster stores nothing itself, so pending input is posted here before the list is
    // shown. The window stays open beside the main window and is not modal.
    if (B1 != nullptr) B1->postall();
    zeige_fenster(mainwindow::kTA37);
  });
  OffeneEingaenge1 = on(auswertungen->addAction(QString::fromUtf8("offene &Eingänge...")), [this] {
    if (B1 != nullptr) B1->postall();
    zeige_fenster(mainwindow::kTA38);
  });
  auswertungen->addSeparator();
  Schriftverkehr1 = on(auswertungen->addAction(QString::fromUtf8("offener Schrift&verkehr...")), [this] {
    menu_form<mainwindow::schriftverkehr_formular>(
        mainwindow::kTA48, true, true, [](mainwindow::schriftverkehr_formular& form) {
          if (C1 == nullptr) return;
          // The ports let C1 fill the form's two list boxes without knowing the widgets. This runs
          // as the form's preparation, so the lists are complete before it shows.
          mainwindow::list_box_port first(form.ListBox1());
          mainwindow::list_box_port second(form.ListBox2());
          C1->makeoffenensv(first, second);
        });
  });
  auswertungen->addSeparator();
  Bestelliste1 = standard(auswertungen, "&Bestelliste...", mainwindow::kTA28, true);
  Preisliste1 = on(auswertungen->addAction(QString::fromUtf8("&Preisliste...")), [this] {
    menu_form<mainwindow::formular>(mainwindow::kTA39, true, true, [](mainwindow::formular& form) {
      const std::vector<TStrings*> lists = form.textlisten();
      // The usage numbers start at 1 and the lists at 0: usage 1 fills list 0 and usage 2 fills
      // list 1. A form with fewer lists gets only those it has.
      for (size_t usage = 1; usage <= 2 && usage <= lists.size(); ++usage)
        if (C1 != nullptr) C1->MakeTextItemsDB(*lists[usage - 1], static_cast<int>(usage));
    });
  });

  QMenu* dienste = MainMenu1.addMenu(QString::fromUtf8("Dien&ste"));
  SeriennummernSuche1 = on(dienste->addAction(QString::fromUtf8("Seriennummern (Suche)")), [this] {
    // Created directly by its type, not by class name, so menu_form does not apply and the size is
    // fetched and stored here.
    std::unique_ptr<TY1> suche = CreateForm<TY1>();
    if (Sizes != nullptr) Sizes->sset(*suche);
    suche->ShowModal();
    if (Sizes != nullptr) Sizes->sstore(*suche);
  });
  dienste->addSeparator();
  Serienbrief1 = standard(dienste, "Serienbrief", mainwindow::kTA34, true);
  dienste->addSeparator();
  SEPA1 = standard(dienste, "Zahlungsverkehr (SEPA)", mainwindow::kTSEPA, true);
  DTA1 = standard(dienste, "&DTA (veraltet)", mainwindow::kTA15, true);
  Scheckeinreichung1 = standard(dienste, "&Scheckeinreichung...", mainwindow::kTA17, true);
  FaelligeZahlungen1 = standard(dienste, "Liste fälliger &Zahlungen...", mainwindow::kTA21, true);
  Mahnen1 = on(dienste->addAction(QString::fromUtf8("&Mahnen...")), [this] { MahnenClick(); });
  dienste->addSeparator();
  Buchen1 = standard(dienste, "&Buchen...", mainwindow::kTA24, true);
  Vorgngeentfernen1 = standard(dienste, "Vorgänge entfernen", mainwindow::kTA33, true);
  dienste->addSeparator();
  Bestellen1 = on(dienste->addAction(QString::fromUtf8("Beste&llen...")), [this] { BestellenClick(); });
  Inventur1 = on(dienste->addAction(QString::fromUtf8("&Inventur...")), [this] { InventurClick(); });
  Verkaufspreis1 = standard(dienste, "Verkaufspreis anpassen...", mainwindow::kTA46, true);
  dienste->addSeparator();
  // Opened without posting pending input and without a stored size, as is the import of bank codes
  // below.
  PruefCD1 = on(dienste->addAction(QString::fromUtf8("Prüf-CD GDPdU")),
                [this] { menu_form(mainwindow::kTD_X6, false, false); });
  dienste->addSeparator();
  QMenu* import = dienste->addMenu(QString::fromUtf8("Import"));
  ArtikelImport1 = standard(import, "Artikel aus Datei lesen...", mainwindow::kTA44, false);
  KundenImport1 = standard(import, "Kunden/Lieferanten aus Datei lesen...", mainwindow::kTA50, true);
  BLZImport1 = on(import->addAction(QString::fromUtf8("Bankleitzahlen (Bundesbankdatei)...")),
                  [this] { menu_form(mainwindow::kTBLZImport, false, false); });
  dienste->addSeparator();
  QMenu* exporte = dienste->addMenu(QString::fromUtf8("Export"));
  // One form serves both exports; only exportart differs. The entries below copy this lambda,
  // because the local one ends with build_menu.
  auto exportieren = [this](int art) {
    menu_form<mainwindow::export_formular>(mainwindow::kTA30, true, true, [art](mainwindow::export_formular& form) {
      form.ziel = 1;
      form.exportart = art;
    });
  };
  Adressdaten1 = on(exporte->addAction(QString::fromUtf8("Adressdaten")), [exportieren] { exportieren(0); });
  KontenExport1 = on(exporte->addAction(QString::fromUtf8("Kunden und Lieferanten in Datei für QM17")),
                     [exportieren] { exportieren(1); });
  Austausch1 = on(exporte->addAction(QString::fromUtf8("Alle Kunden/Lieferanten in das Austauschverzeichnis ")),
                  [this] { AustauschClick(); });
  // Never shown; its shortcut works through the window's own.
  Rechner1 = dienste->addAction(QString::fromUtf8("R"));
  Rechner1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  Rechner1->setVisible(false);
  auto* rechner = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  connect(rechner, &QShortcut::activated, this, [this] { ui::guarded([this] { RechnerClick(); }); });

  KundenLieferanten1 = standard(nullptr, "Kunden/ Lieferanten", mainwindow::kTKundenLieferanten, false);
  Abonnements1 = standard(nullptr, "Abonnements", mainwindow::kTAbonnements, false);
  Artikelverwaltung1 = standard(nullptr, "Artikelverwaltung", mainwindow::kTArtikelverwaltung, false);
  // Has a handler of its own, since the form needs startkunde set before it is shown, which a
  // plain entry cannot do.
  Zahlungseingang1 = on_bar("Zahlungseingang", [this] { ZahlungseingangMenuClick(); });

  QMenu* hilfe = MainMenu1.addMenu(QString::fromUtf8("&Hilfe"));
  Handbuch1 = on(hilfe->addAction(QString::fromUtf8("Handbuch")), [this] { HandbuchClick(); });
  hilfe->addSeparator();
  Info1 = on(hilfe->addAction(QString::fromUtf8("&ZR45 Info...")), [this] { InfoClick(); });
  bind_calculators();
}

// The common way to a modal form: post, create, prepare, place, show, store the size. It returns
// the form's result, or mrNone if the class could not be created, so callers comparing with a
// certain button need no extra check.
template <class Form>
TModalResult TA1::menu_form(const char* klasse, bool post, bool placed, const std::function<void(Form&)>& prepare) {
  // Done before the form is created, so that the form finds the user's last input already stored.
  if (post && B1 != nullptr) B1->postall();
  std::unique_ptr<Form> form = mainwindow::erzeuge_formular<Form>(klasse);
  if (!form) return mrNone;
  // Runs ahead of the placing and showing, on a form the user does not see yet.
  if (prepare) prepare(*form);
  TForm& window = form->fenster();
  if (placed && Sizes != nullptr) Sizes->sset(window);
  const TModalResult result = window.ShowModal();
  if (placed && Sizes != nullptr) Sizes->sstore(window);
  return result;
}

void TA1::MahnenClick() {
  if (B1 != nullptr) B1->postall();
  if (C1 == nullptr || B1 == nullptr) return;
  // Builds the list as of now. False means there is nothing to dun, and the form is not opened.
  if (!C1->makemahnliste(Now())) {
    MessageDlg(kNichtsZuMahnen, mtInformation, mbOK, 0);
    return;
  }
  // Only the due and unsettled items while the dunning form is open.
  B1->MAHN.SetFiltered(true);
  // Takes the filter off again when the form is closed, and also if opening it throws. Otherwise
  // later users of MAHN would see only part of the rows.
  struct filter_off {
    TVDRTable& table;
    ~filter_off() { table.SetFiltered(false); }
  } off{B1->MAHN};
  // Passes false for posting, as postall() has already run before the list was made.
  menu_form(mainwindow::kTX1, false);
}

void TA1::BestellenClick() {
  // Only mrYes leads on to the purchase page; any other result, a form that could not be created
  // included, leaves the page as it is.
  if (menu_form(mainwindow::kTA28, true) != mrYes) return;
  if (PageControl1.currentIndex() != kAbTabelle) {
    PageControl1.setCurrentIndex(kAbTabelle);
    // formset() lays out just the current page, so it has to follow the switch.
    formset();
  }
}

void TA1::InventurClick() {
  if (B1 != nullptr) B1->postall();
  // The form works on its data module, which goes after it.
  std::unique_ptr<session::sitzungsmodul> daten = session::erzeuge_modul(mainwindow::kTA25DataModule);
  // Without the data module the form is not opened at all, and the missing class is reported by
  // its name.
  if (!daten) {
    mainwindow::melde_fehlendes_formular(mainwindow::kTA25DataModule);
    return;
  }
  menu_form(mainwindow::kTA25, false);
}

void TA1::ZahlungseingangMenuClick() {
  if (B1 == nullptr || !B1->VK.Active() || B1->VK.FieldByName("Nr").AsInteger() < 1) return;
  std::unique_ptr<mainwindow::zahlungseingang_formular> form =
      mainwindow::erzeuge_formular<mainwindow::zahlungseingang_formular>(mainwindow::kTZahlungseingang);
  if (!form) return;
  // No customer is preset here, unlike in ZahlungseingangClick, although an operation has to be
  // shown in both cases.
  form->startkunde = -1;
  form->fenster().ShowModal();
}

void TA1::AustauschClick() {
  if (C1 == nullptr) return;
  // Each call handles one portion and returns the number to go on with; the loop above repeats it
  // until it gives 0 or makes no progress.
  mainwindow::konten_austauschen([](int start) { return C1->AlleKundenLieferanten(start); });
}

void TA1::HandbuchClick() { mainwindow::dokument_oeffnen(mainwindow::handbuch_pfad()); }

void TA1::InfoClick() {
  std::unique_ptr<TD_Z1> info = CreateForm<TD_Z1>();
  info->ShowModal();
}

// On leaving the customer number, warns if a restriction is noted for that customer. It only
// informs: nothing is written and the input is not refused. Empty or non-numeric text ends it at
// once.
void TA1::DBEdit2Exit() {
  bool ok = false;
  const int nr = DBEdit2.text().trimmed().toInt(&ok);
  if (!ok || Timermessage == nullptr) return;
  // A table of its own: the window's customer cursor stays where it is.
  TVDRTable kunden;
  kunden.SetDatabaseName(Datenbank);
  kunden.SetTableName("Kk");
  kunden.Open();
  if (!kunden.Locate("Nr", TVariant(nr), {})) return;
  // The restriction is what remains after dividing by the modulus, so other conditions stored as
  // multiples of it do not matter: one modulus plus 1 still counts as 1, payment in advance.
  const int sperre = kunden.FieldByName("Konditionen").AsInteger() % data::conditions_modulus;
  if (sperre != kVorauszahlung && sperre != kSperre) return;
  Timermessage->SetText(sperre == kVorauszahlung ? kNurVorauszahlung : kLiefersperre);
  Timermessage->Show();
}

void TA1::bind_caption_clicks() {
  // Only captions with a buddy are watched, and only those that exist at the time of this call.
  // Labels or buddies added later need their own filter.
  for (QWidget* page : {&TabSheet1, &TabSheet2, &TabSheet3})
    for (QLabel* caption : page->findChildren<QLabel*>())
      if (caption->buddy() != nullptr) caption->installEventFilter(this);
  SchluesselPanel.installEventFilter(this);
}

// Passes a click on a caption to the control it belongs to. It acts on the release of the button
// and returns nothing, so it does not swallow the event.
void TA1::CaptionClick(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonRelease) return;
  // The panel is no label and has no buddy, so its target is named here; for a label the buddy
  // replaces it.
  QWidget* target = watched == &SchluesselPanel ? &Schluessel : nullptr;
  if (const auto* caption = qobject_cast<QLabel*>(watched); caption != nullptr) target = caption->buddy();
  // A caption whose control is hidden in this mode has nothing to focus.
  if (target == nullptr || !target->isVisible() || !target->isEnabled()) return;
  target->setFocus(Qt::MouseFocusReason);
}

void TA1::bind_calculators() {
  PreisTaschenrechner1 = PreisPopup.addAction(QString::fromUtf8("Taschenrechner"));
  BruttoNetto1 = PreisPopup.addAction(QString::fromUtf8("Brutto<->Netto Rechner"));
  ZahlTaschenrechner1 = ZahlPopup.addAction(QString::fromUtf8("Taschenrechner"));
  connect(BruttoNetto1, &QAction::triggered, this, [this] { ui::guarded([this] { BruttoNettoClick(); }); });
  for (QAction* action : {PreisTaschenrechner1, ZahlTaschenrechner1})
    connect(action, &QAction::triggered, this, [this] { ui::guarded([this] { TaschenrechnerClick(); }); });
  // Unit prices get the menu with both calculators; the quantities, list prices, discounts and
  // costs below get the plain calculator only, since net and gross are not converted for them.
  for (TDBEdit* field : {&VKEpreis, &EKEpreis, &RetEPreis}) popup_on(*field, PreisPopup);
  for (TDBEdit* field : {&VKAnzahl, &VKLpreis, &VKRabatt, &EKAnzahl, &EKLpreis, &EKRabatt, &Versandkosten, &Verpackung,
                         &EKVersandkosten, &EKVerpackung})
    popup_on(*field, ZahlPopup);
}

void TA1::RechnerClick() {
  std::unique_ptr<TTR> rechner = CreateForm<TTR>();
  rechner->ShowModal();
}

void TA1::TaschenrechnerClick() {
  // The control the pop-up was opened on. If it is not an edit field the cast gives null and
  // nothing happens.
  auto* field = dynamic_cast<TDBEdit*>(popup_component_);
  if (field == nullptr) return;
  if (!field->hasFocus()) field->setFocus();
  double start = 0;
  // Text that is still no number after cleaning starts the calculator at 0.
  if (!TryStrToFloat(wbereinigt(field->text().toStdString()), start)) start = 0;
  rechner_fuer_feld(*field, field, start, true);
}

void TA1::RetEPreisDblClick() {
  double start = 0;
  const TField* price = RetEPreis.Field();
  // The stored price counts as the field edits it, in today's currency.
  if (!TryStrToFloat(RetEPreis.text().toStdString(), start) &&
      (price == nullptr || !TryStrToFloat(price->Text(), start)))
    start = 0;
  // Here the calculator is given the window as its target, not the field, and its result is not
  // preset.
  rechner_fuer_feld(RetEPreis, this, start, false);
}

// Shared end of both calculator calls: shows the calculator for a start value and writes its
// result into the field's table.
void TA1::rechner_fuer_feld(TDBEdit& field, QWidget* target, double start, bool preset) {
  std::unique_ptr<TTR> rechner = CreateForm<TTR>();
  rechner->updatebereich(target, start);
  // Without this the result keeps whatever value the calculator form itself gives it.
  if (preset) rechner->aktuellergebnis = start;
  if (Sizes != nullptr) Sizes->sset(*rechner);
  const TModalResult result = rechner->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*rechner);
  TField* target_field = field.Field();
  // Tested before Edit(), so a cancelled calculation does not even put the record into edit. A
  // control without a field has nowhere to write to.
  if (result != mrOk || target_field == nullptr) return;
  // Reached through the field itself, so the same code serves sales, purchase and returns. The
  // change stays pending, as no Post() follows.
  TDataSet& table = *target_field->DataSet();
  if (table.State() != dsEdit && table.State() != dsInsert) table.Edit();
  // The way the control writes what was typed into it.
  target_field->SetText(FloatToStr(rechner->aktuellergebnis));
}

void TA1::BruttoNettoClick() {
  auto* field = dynamic_cast<TDBEdit*>(popup_component_);
  if (field == nullptr) return;
  if (!field->hasFocus()) field->setFocus();
  std::unique_ptr<TPK> rechner = CreateForm<TPK>();
  // Placed beside the field first; Sizes comes after it, so whatever it sets prevails.
  ui::place_beside(*rechner, *field);
  if (Sizes != nullptr) Sizes->sset(*rechner);
  double netto = 0;
  const std::string bereinigt = wbereinigt(field->text().toStdString());
  rechner->Netto.setText(QString::fromStdString(TryStrToFloat(bereinigt, netto) ? bereinigt : "0"));
  rechner->SetTag(TPK::ziel_aufrufer);
  // The tax code comes from the current position of the sales or purchase table. The price field
  // of the returns page has no such branch and is converted with code 0.
  int code = 0;
  if (B1 != nullptr && field == &VKEpreis) code = B1->VKPOS.FieldByName("Steuer").AsInteger();
  if (B1 != nullptr && field == &EKEpreis) code = B1->EKPOS.FieldByName("Steuer").AsInteger();
  const double steuer = C1 != nullptr ? C1->getUstSatz(Date(), mainwindow::steuercode_nach_status(
                                                                     code, C1->geteinstellung(29, Date())))
                                      : 0;
  // The rate is a fraction and the form shows percent: 0.19 becomes 19, and a net price of 100
  // gives 100 * (19 / 100 + 1) = 119 gross. Without C1 the rate is 0 and both amounts are equal.
  const double satz = steuer * 100;
  rechner->Steuer.setText(QString::fromStdString(FloatToStr(satz)));
  rechner->Brutto.setText(QString::fromStdString(FloatToStr(netto * (satz / 100 + 1))));
  // Cleared only after all three fields are filled, so the setText() calls above run while it
  // still has the value the form started with.
  rechner->pk_in_process = false;
  const TModalResult result = rechner->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*rechner);
  if (result != mrOk || field->Field() == nullptr) return;
  TDataSet& table = *field->Field()->DataSet();
  if (table.State() != dsEdit && table.State() != dsInsert) table.Edit();
  // Only the net amount goes back to the field, whichever of the two was typed; the gross amount
  // is not kept.
  field->Field()->SetText(rechner->Netto.text().toStdString());
}
