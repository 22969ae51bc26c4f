// The deferred work the data module posts to the window, the end code of
// the session, and the status letters of the sales operation.

#include <QPalette>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/mainwindow/A1_.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr const char* kUnbekannt = "unbekannt";

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// exiter is set while a refresh runs: a position field the refresh makes
// lose the focus skips its exit handler once, and the exit the person makes
// next refreshes again (so the totals follow every Tab in the grid).
class refreshing {
 public:
  explicit refreshing(bool& exiter) : exiter_(exiter) { exiter_ = true; }
  ~refreshing() { exiter_ = false; }
  refreshing(const refreshing&) = delete;
  refreshing& operator=(const refreshing&) = delete;

 private:
  bool& exiter_;
};

void colour_letter(QLabel& letter, TColor colour) {
  QPalette palette = letter.palette();
  palette.setColor(QPalette::WindowText, ui::to_qcolor(colour));
  letter.setPalette(palette);
}

}  // namespace

void TA1::bind_data() {
  if (B1 == nullptr) return;
  for (auto [control, field] : std::initializer_list<std::pair<ui::FieldControl*, const char*>>{
           {&DBEditNr, "Auftrag"}, {&DBEdit2, "Kunde"}, {&DBEdit3, "KName1"}, {&DBEdit4, "KName2"},
           {&DBEdit5, "KStrasse"}, {&DBEdit6, "KPLZOrt"}, {&DBEdit44, "LName1"}, {&DBEdit45, "LName2"},
           {&DBEdit46, "LStrasse"}, {&DBEdit47, "LPLZOrt"}, {&DBComboBox1, "KSteuer"},
           {&DBComboBox2, "KPreisstufe"}, {&DBEdit8, "KUStIDNR"}, {&DBEdit9, "BestDatum"},
           {&DBEdit10, "BestNummer"}, {&DBEdit11, "Besteller"}, {&Versandkosten, "Versandkosten"},
           {&Verpackung, "Verpackung"}, {&Kostenstelle, "KS"}, {&GesamtNetto, "Gesamtnetto"},
           {&Umsatzsteuer, "GesamtUst"}, {&GesamtBrutto, "Gesamtbrutto"}}) {
    control->SetDataSource(&B1->VKsource);
    control->SetDataField(field);
  }
  DBCtrlGrid1.SetDataSource(&B1->VKPOSsource);
  for (auto [control, field] : std::initializer_list<std::pair<ui::FieldControl*, const char*>>{
           {&VKUPos, "UPos"}, {&VKArtikel, "Artikel"}, {&VKAnzahl, "Anzahl"}, {&VKEinheit, "Einheit"},
           {&VKBezeichnung, "Bezeichnung"}, {&VKLpreis, "Lpreis"}, {&VKRabatt, "Rabatt"},
           {&VKEpreis, "Epreis"}, {&VKGPreis, "GPreis"}, {&VKSteuer, "Steuer"}}) {
    control->SetDataSource(&B1->VKPOSsource);
    control->SetDataField(field);
  }
}

// --- messages

void TA1::ZR_ChangeZA_(TMessage& message) {
  if (B1 == nullptr) return;
  if (!editing(B1->VK)) B1->VK.Edit();
  B1->VK.FieldByName("Zahlungsart").SetAsInteger(static_cast<int32_t>(message.LParam));
}

void TA1::WMKundevorhanden_(TMessage& message) {
  if (B1 == nullptr) return;
  if (editing(B1->KK)) B1->KK.Cancel();
  B1->KK.Locate("Nr", TVariant(static_cast<int32_t>(message.LParam)), {});
}

void TA1::refresh_operation(TDataSet& master, TDataSet& positions, TDataSource& master_source) {
  auto& detail = static_cast<TVDRTable&>(positions);
  // A pending position is stored first (unlinking would store it anyway):
  // only a stored one has the key the display returns to.
  positions.CheckBrowseMode();
  const TVariant nr = positions.FieldByName("Nr").Value();
  const TVariant index = positions.FieldByName("Index").Value();
  positions.DisableControls();
  detail.SetMasterSource(nullptr);
  // Link, position and display come back also when the refresh fails, so
  // that the window stays usable after the error is shown.
  struct restore {
    TVDRTable& detail;
    TDataSource& source;
    const TVariant& nr;
    const TVariant& index;
    ~restore() {
      detail.SetMasterSource(&source);
      if (!nr.IsNull()) detail.Locate("Nr;Index", TVariant::ArrayOf({nr, index}), {});
      detail.EnableControls();
    }
  } guard{detail, master_source, nr, index};
  master.Refresh();
}

void TA1::ZR_RefreshVK_(TMessage&) {
  if (B1 == nullptr || !B1->VK.Active()) return;
  if (VKArtikel.hasFocus() || VKBezeichnung.text().toStdString() == kUnbekannt) return;
  const refreshing running(exiter);
  refresh_operation(B1->VK, B1->VKPOS, B1->VKsource);
}

void TA1::ZR_RefreshEK_(TMessage&) {
  if (B1 == nullptr || !B1->EK.Active()) return;
  if (EKArtikel.hasFocus() || EKBezeichnung.text().toStdString() == kUnbekannt) return;
  const refreshing running(exiter);
  refresh_operation(B1->EK, B1->EKPOS, B1->EKsource);
}

void TA1::WM_PostVKPOS_(TMessage&) {
  if (B1 != nullptr && editing(B1->VKPOS)) B1->VKPOS.Post();
}

// --- end of the session

void TA1::beenden() {
  condition_ = 0;
  Close();
}

void TA1::abbrechen() {
  if (condition_ != 2) {
    const int answer = MessageDlg("Wollen Sie die Änderungen in dieser Sitzung wirklich verwerfen?",
                                  mtConfirmation, mbYesNo);
    if (answer == mrYes) {
      if (C1 != nullptr) C1->nocopy = true;
      condition_ = 2;
    } else {
      condition_ = 0;
    }
  }
  Close();
}

// The session always ends here: a discarded session drops its pending
// edits, any other stores what it can and names what it could not.
void TA1::FormCloseQuery(bool&) {
  pending_edits_at_end();
  if (condition_ != 2) condition_ = 0;
}

void TA1::FormClose(TCloseAction&) { pending_edits_at_end(); }

void TA1::pending_edits_at_end() {
  if (B1 == nullptr) return;
  if (condition_ == 2) {
    B1->cancelall();
    return;
  }
  const std::vector<std::string> dropped = B1->postall_dropping();
  if (dropped.empty()) return;
  std::string text = "Nicht alles aus dieser Sitzung konnte gespeichert werden. Verworfen wurde:";
  for (const std::string& line : dropped) text += "\n– " + line;
  MessageDlg(text, mtWarning, mbOK);
}

// --- status letters

void TA1::VKaktualisiereStatus(bool refresh) {
  if (B1 == nullptr || !B1->VK.Active()) return;
  if (refresh) B1->VK.Refresh();
  const int ordered = B1->VK.FieldByName("bestellt").AsInteger();
  const int delivered = B1->VK.FieldByName("geliefert").AsInteger();
  const int invoiced = B1->VK.FieldByName("berechnet").AsInteger();
  colour_status(ordered, delivered, invoiced);
}

void TA1::colour_status(int ordered, int delivered, int invoiced) {
  colour_status(StatusB, StatusL, StatusR, ordered, delivered, invoiced);
}

void TA1::colour_status(QLabel& StatusB, QLabel& StatusL, QLabel& StatusR, int ordered, int delivered,
                        int invoiced) {
  static constexpr TColor kOrdered[] = {clRed, clLime, clBlue};
  if (ordered >= 0 && ordered <= 2) colour_letter(StatusB, kOrdered[ordered]);
  if (delivered == 0) colour_letter(StatusL, ordered != 0 ? clRed : clGray);
  if (delivered == 1) colour_letter(StatusL, clLime);
  if (delivered == 2) colour_letter(StatusL, clMaroon);
  if (invoiced == 1) colour_letter(StatusR, clLime);
  if (invoiced == 2) colour_letter(StatusR, clMaroon);
  if (invoiced == 0) {
    if (ordered == 0) colour_letter(StatusR, clGray);
    else if (delivered == 0) colour_letter(StatusR, clBlack);
    else if (delivered == 2) colour_letter(StatusR, clMaroon);
    else if (delivered == 1) colour_letter(StatusR, clRed);
  }
}
