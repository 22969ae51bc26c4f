// The sales page's header fields, its head-row and document buttons, and
// the windows the main window keeps alive between uses.

#include <span>

#include <QFocusEvent>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/FieldCodes.h"
#include "app/data/OperationRules.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/FocusHook.h"
#include "platform/rtl/DateTime.h"

namespace {

// The caption of "Dupl." outside series mode.
constexpr const char* kDupl = "Dupl.";
// A series list entry: the customer number, two blanks, the customer's data.
constexpr const char* kSerienTrenner = "  ";

// Asked before each Edit() below, so that a record already being edited or inserted is written to
// as it stands.
bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

std::vector<std::string> labels_of(std::span<const data::code_label> codes) {
  std::vector<std::string> labels;
  for (const data::code_label& code : codes) labels.emplace_back(code.label);
  return labels;
}

}  // namespace

// Fills and binds the choice boxes before it connects their signals. Without B1 the two lookup
// boxes stay unbound, while the buttons are still connected; their handlers test the data modules
// themselves.
void TA1::bind_kopf_events() {
  DBComboBox1.SetItems(labels_of(data::customer_tax_states));
  DBComboBox2.SetItems(labels_of(data::price_levels));
  if (B1 != nullptr) {
    // Each box lists the "Name" column of its lookup source but stores the "Index" in the field of
    // the shown sales record, so VersandartClick can read a number from "Versandart".
    for (auto [box, list, field] : {std::tuple{&Versandart, &B1->IVAsource, "Versandart"},
                                    {&Zahlungsart, &B1->IZAsource, "Zahlungsart"}}) {
      box->SetListSource(list);
      box->SetKeyField("Index");
      box->SetListField("Name");
      box->SetDataSource(&B1->VKsource);
      box->SetDataField(field);
    }
  }
  // Connected after the box's own choice, which has written the field.
  connect(&Versandart, &QComboBox::activated, this, [this](int) { ui::guarded([this] { VersandartClick(); }); });
  const auto refresh = [this] { post(ZR_RefreshVK); };
  DBComboBox1.OnClick = refresh;
  focus_hooks_.push_back(std::make_unique<mainwindow::focus_hook>(Versandkosten, QEvent::FocusOut, refresh));
  focus_hooks_.push_back(std::make_unique<mainwindow::focus_hook>(Verpackung, QEvent::FocusOut, refresh));
  focus_hooks_.push_back(std::make_unique<mainwindow::focus_hook>(DBEdit9, QEvent::FocusIn, [this] { BestDatumEnter(); }));

  // The handler is captured by value: the list it comes from is gone after the loop, while the
  // connection lasts as long as the button.
  for (auto [button, handler] : std::initializer_list<std::pair<QPushButton*, void (TA1::*)()>>{
           {&Angebot, &TA1::AngebotClick},
           {&Bestaetigung, &TA1::BestaetigungClick},
           {&BestellungVermerken, &TA1::BestellungVermerkenClick},
           {&Zahlungseingang, &TA1::ZahlungseingangClick},
           {&Adressetikett, &TA1::AdressetikettClick},
           {&Versandmitteilung, &TA1::VersandmitteilungClick},
           {&Auftraege, &TA1::AuftraegeClick},
           {&Neu, &TA1::NeuClick}})
    connect(button, &QPushButton::clicked, this, [this, handler] { ui::guarded([&] { (this->*handler)(); }); });
  for (auto [button, move] : std::initializer_list<std::pair<QPushButton*, void (TDataSet::*)()>>{
           {&Vorheriger, &TDataSet::Prior}, {&Naechster, &TDataSet::Next}, {&Letzter, &TDataSet::Last}})
    connect(button, &QPushButton::clicked, this, [this, move] { ui::guarded([&] { NavigiereClick(move); }); });
  Neu.installEventFilter(this);
  // Any change of the shown article counts, typed or another position's.
  connect(&VKArtikel, &QLineEdit::textChanged, this, [this](const QString&) { ui::guarded([this] { VKArtikelChange(); }); });
}

// --- header fields

void TA1::VersandartClick() {
  if (B1 == nullptr || C1 == nullptr || !B1->VK.Active() || B1->VK.IsEmpty()) return;
  // The box has already written its choice into the field, so the default is looked up for the new
  // shipping method.
  const double vorgabe = B1->VKversandkostenvorgabe(B1->VK.FieldByName("Versandart").AsInteger());
  // The record goes into edit only if the cost really differs. With 5.90 stored and a default of
  // 5.90 nothing is touched; with a default of 7.50 the field is overwritten and the change stays
  // pending, as no Post() follows here.
  if (B1->VK.FieldByName("Versandkosten").AsFloat() != vorgabe) {
    if (!editing(B1->VK)) B1->VK.Edit();
    B1->VK.FieldByName("Versandkosten").SetAsFloat(vorgabe);
  }
  // Asked for even if the cost was left alone, since the shipping method itself has changed.
  post(ZR_RefreshVK);
}

// Entering the empty order date fills in the current time; a date already there is kept. The
// record is left in edit, to be stored by a later post.
void TA1::BestDatumEnter() {
  if (B1 == nullptr || !B1->VK.Active() || B1->VK.IsEmpty() || !DBEdit9.text().isEmpty()) return;
  if (!editing(B1->VK)) B1->VK.Edit();
  B1->VK.FieldByName("BestDatum").SetAsDateTime(Now());
}

void TA1::VKArtikelChange() {
  bool online = false;
  if (B1 != nullptr && C1 != nullptr && B1->VKPOS.Active()) {
    const int64_t count = B1->VKPOS.RecordCount();
    // True while the operation has just one position and that one is being worked on. A row being
    // inserted is expected not to count yet: the first new row shows as 0 with dsInsert, a stored
    // one reopened as 1 with dsEdit. A second row being added gives 1 with dsInsert and so false.
    const bool only_position = (count == 1 && B1->VKPOS.State() == dsEdit) ||
                               (count == 0 && B1->VKPOS.State() == dsInsert);
    // The delivery state is read back from the text colour of StatusL, not from a table. Whoever
    // changes the colours of that label changes the outcome here as well.
    const TColor delivered = ui::from_qcolor(StatusL.palette().color(QPalette::WindowText));
    // The typed text is read as the field reads an entry: "B1-1" is the
    // article "B1*0001*0000".
    online = only_position && (delivered == clGray || delivered == clRed) &&
             C1->CheckForOnlineDelivery(data::article_key_of_entry(VKArtikel.text().toStdString()));
  }
  Versandmitteilung.setText(online ? caption_lieferung_per_email : caption_versandmitteilung);
}

// --- document buttons

bool TA1::VKdialog(const std::function<std::unique_ptr<mainwindow::formular>()>& make,
                   const std::function<void(mainwindow::formular&)>& prepare, bool* zeigen) {
  return gruppendialog(&TA1::VKBTNS, make, prepare, zeigen);
}

// Runs one dialog while its button group is switched off. The result is false only if make() gave
// no form; a form that was prepared but not shown, or was cancelled, still gives true.
bool TA1::gruppendialog(void (TA1::*group)(QObject*, bool),
                        const std::function<std::unique_ptr<mainwindow::formular>()>& make,
                        const std::function<void(mainwindow::formular&)>& prepare, bool* zeigen) {
  (this->*group)(this, false);
  // Switches the group on again on every way out, also when postall(), make() or the dialog
  // throws. It is declared before the form, and locals are destroyed in reverse order.
  struct group_on {
    TA1& w;
    void (TA1::*group)(QObject*, bool);
    ~group_on() { (w.*group)(&w, true); }
  } on{*this, group};
  if (B1 != nullptr) B1->postall();
  // Released before the group is switched on again.
  std::unique_ptr<mainwindow::formular> form = make();
  if (!form) return false;
  TForm& window = form->fenster();
  // The cast to TForm* comes first, so that the number in the tag can be turned back into a
  // TForm*; the address of the TA1 object itself need not be the same.
  window.SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  prepare(*form);
  // The flag works in both directions. False on entry prepares the form without showing it, and
  // any result but mrOk sets it to false. A caller passing the same flag through a series
  // therefore sees the first dialog, and after a cancel the rest are only prepared.
  if (zeigen != nullptr && !*zeigen) return true;
  if (Sizes != nullptr) Sizes->sset(window);
  const TModalResult result = window.ShowModal();
  if (Sizes != nullptr) Sizes->sstore(window);
  if (zeigen != nullptr && result != mrOk) *zeigen = false;
  return true;
}

void TA1::AngebotClick() {
  if (!positionscheck()) return;
  dokument(mainwindow::kTI1, {1, 2}, false);
  VKaktualisiereStatus(true);
}

void TA1::BestaetigungClick() {
  // Taken back before the check, so that a release given for an earlier confirmation does not
  // carry over to this one, even if positionscheck() stops it.
  VKsperreaufgehoben = false;
  if (!positionscheck()) return;
  dokument(mainwindow::kTJ1, {4, 5, 6}, false);
  VKaktualisiereStatus(true);
}

void TA1::BestellungVermerkenClick() {
  if (B1 == nullptr || C1 == nullptr || !B1->VK.Active() || B1->VK.FieldByName("Nr").AsInteger() <= 0) return;
  TDateTime typed;
  // Text that does not read as a date is replaced by the current time, so an order is not noted
  // without one. A readable date stays as typed.
  if (!TryStrToDateTime(DBEdit9.text().toStdString(), typed)) {
    if (!editing(B1->VK)) B1->VK.Edit();
    B1->VK.FieldByName("BestDatum").SetAsDateTime(Now());
  }
  // VKaddBestellung is handed only the number, so the date set above has to be stored before the
  // call.
  B1->postall();
  C1->VKaddBestellung(B1->VK.FieldByName("Nr").AsInteger());
  VKaktualisiereStatus(true);
}

void TA1::ZahlungseingangClick() {
  if (B1 == nullptr || !B1->VK.Active() || B1->VK.FieldByName("Nr").AsInteger() < 1) return;
  std::unique_ptr<mainwindow::zahlungseingang_formular> form =
      mainwindow::erzeuge_formular<mainwindow::zahlungseingang_formular>(mainwindow::kTZahlungseingang);
  if (!form) return;
  // Starts the form with the customer of the shown operation; the menu entry of the same form
  // passes -1 instead.
  form->startkunde = B1->VK.FieldByName("Kunde").AsInteger();
  form->fenster().ShowModal();
}

void TA1::AdressetikettClick() {
  VKdialog([] { return mainwindow::erzeuge_formular<mainwindow::etiketten_formular>(mainwindow::kTP1); },
           [this](mainwindow::formular& form) {
             QListWidget& list = static_cast<mainwindow::etiketten_formular&>(form).ListBox1();
             list.clear();
             // The caption of the button serves as the mode switch: with "Dupl." the label is for
             // the shown customer, with any other caption for the selected entries of the series
             // list. A new caption must be changed in kDupl too.
             if (VKDupl.text() == kDupl) {
               if (B1 != nullptr && B1->VK.Active() && !B1->VK.IsEmpty())
                 list.addItem(QString::fromStdString(B1->VK.FieldByName("Kunde").AsString()));
             } else {
               for (int row = 0; row < Serienkunden.count(); ++row) {
                 const QListWidgetItem* entry = Serienkunden.item(row);
                 // Takes what stands before the first pair of blanks: "1042  Muster" gives "1042".
                 if (entry->isSelected()) list.addItem(entry->text().section(kSerienTrenner, 0, 0));
               }
             }
             for (int row = 0; row < list.count(); ++row) list.item(row)->setSelected(true);
           });
}

// --- head row

void TA1::AuftraegeClick() { zeige_fenster(mainwindow::kTO1); }

void TA1::NavigiereClick(void (TDataSet::*move)()) {
  if (B1 == nullptr || !B1->VK.Active()) return;
  (B1->VK.*move)();
  DBEdit2.setFocus();
}

void TA1::NeuClick() {
  if (B1 == nullptr || !B1->VK.Active()) return;
  B1->VK.DisableControls();
  // Displays are enabled again even if Append() throws. On the normal way this happens after the
  // focus has moved to DBEdit2.
  struct display_on {
    TDataSet& table;
    ~display_on() { table.EnableControls(); }
  } on{B1->VK};
  B1->VK.Append();
  DBEdit2.setFocus();
}

// --- windows kept alive between uses

void TA1::zeige_fenster(const std::string& klasse) {
  auto kept = kept_.find(klasse);
  // Only the first use creates the window and applies its stored size. If creation fails nothing
  // is entered in kept_, so the next click tries again.
  if (kept == kept_.end()) {
    std::unique_ptr<mainwindow::formular> form = mache_fenster(klasse);
    if (!form) return;
    if (Sizes != nullptr) Sizes->sset(form->fenster());
    kept = kept_.emplace(klasse, std::move(form)).first;
  }
  aufsuchen_schalten();
  kept->second->fenster().Show();
}

// Also returns a window that was created and then hidden. Null means that none of this class is
// kept.
mainwindow::formular* TA1::offenes_fenster(const std::string& klasse) const {
  const auto kept = kept_.find(klasse);
  return kept == kept_.end() ? nullptr : kept->second.get();
}

void TA1::fenster_freigeben() {
  for (auto& [klasse, form] : kept_) {
    ui::guarded([&] {
      if (Sizes != nullptr) Sizes->sstore(form->fenster());
      // Hidden first: a shown list still reads its work table.
      form->fenster().Hide();
      // The work table is closed before it is deleted, and a table that is not open is left alone.
      if (TVDRTable* table = form->arbeitstabelle(); table != nullptr && table->Active()) {
        table->Close();
        table->DeleteTable();
      }
    });
    form.reset();
  }
  // Pointers handed out by offenes_fenster() are no longer valid from here on.
  kept_.clear();
}
