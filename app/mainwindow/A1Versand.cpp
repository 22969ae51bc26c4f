// The sales page's shipping-notice button: the shipping-notice form, or the
// delivery of an online article by mail.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/ALP_.h"
#include "app/mainwindow/Anzeige.h"
#include "app/mainwindow/Formulare.h"
#include "app/report/Email_.h"
#include "app/rules/Tracking.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

constexpr int kLieferscheinArt = 72;   // print defaults and number offset of delivery notes
constexpr int kOnlinebuchung = 50;     // "Onlinelieferungen buchen"
// Marks a delivery still to be made. The other entries of the choice list are decimal note
// numbers, so the two kinds cannot be confused.
constexpr const char* kNeu = "neu";
constexpr const char* kLieferung = "Lieferung";

// The invisible position list is the global picker while it lives.
class positionsliste {
 public:
  positionsliste() : liste_(CreateForm<TALP>()) { ALP = liste_.get(); }
  // The body runs before liste_ is destroyed, so ALP is already null while the form goes.
  ~positionsliste() { ALP = nullptr; }
  positionsliste(const positionsliste&) = delete;
  positionsliste& operator=(const positionsliste&) = delete;
  TALP& operator*() const { return *liste_; }

 private:
  std::unique_ptr<TALP> liste_;
};

// Keeps ignoreVKPOSafterpost true for one scope, also when an exception leaves it. The destructor
// sets false and not the earlier value, so an inner guard would end the effect of an outer one: do
// not nest them.
struct after_post_ignored {
  explicit after_post_ignored(TB1& b1) : module(b1) { module.ignoreVKPOSafterpost = true; }
  ~after_post_ignored() { module.ignoreVKPOSafterpost = false; }
  after_post_ignored(const after_post_ignored&) = delete;
  after_post_ignored& operator=(const after_post_ignored&) = delete;
  TB1& module;
};

}  // namespace

void TA1::VersandmitteilungClick() {
  if (B1 == nullptr || C1 == nullptr) return;
  B1->postall();
  if (!B1->VK.Active() || !B1->VKPOS.Active()) return;
  const int vg = B1->VK.FieldByName("Nr").AsInteger();
  // The current position must belong to the operation on show; with an unsaved operation, no
  // positions or rows of another number, the click does nothing.
  if (vg < 1 || B1->VKPOS.IsEmpty() || B1->VKPOS.FieldByName("Nr").AsInteger() != vg) return;
  // The group stays off while a form is open or a delivery runs; the destructor of group_on
  // switches it on again on return and on an exception alike.
  VKBTNS(this, false);
  struct group_on {
    TA1& w;
    ~group_on() { w.VKBTNS(&w, true); }
  } on{*this};
  VKsperreaufgehoben = false;
  C1->VKaddBestellung(vg);
  // The caption of the button is its mode: the same click delivers by mail or opens the form,
  // depending on the text shown at that moment.
  if (Versandmitteilung.text() == caption_lieferung_per_email) {
    online_lieferung(vg);
  } else if (std::unique_ptr<mainwindow::formular> form = mainwindow::erzeuge_formular(mainwindow::kTM1)) {
    TForm& window = form->fenster();
    if (Sizes != nullptr) Sizes->sset(window);
    window.ShowModal();
    if (Sizes != nullptr) Sizes->sstore(window);
  }
  VKaktualisiereStatus(true);
}

void TA1::online_lieferung(int vg) {
  // Every end of an online delivery, the early ones too, leaves the
  // shipping notice as the button's next use; a failed one may be tried
  // again.
  struct caption_back {
    QPushButton& button;
    // While an exception unwinds, the count is above zero and the mail caption stays, so the next
    // click comes back to this method.
    ~caption_back() {
      if (std::uncaught_exceptions() == 0) button.setText(caption_versandmitteilung);
    }
  } back{Versandmitteilung};
  TVDRTable& notes = B1->VKLIEF;  // on its primary index: operation, number
  const int offset = C1->getOffset(kLieferscheinArt);
  const int next = C1->VKGetNextNr(kLieferung, 0);
  positionsliste liste;
  bool unconfirmed = false, undelivered = false, uninvoiced = false;
  C1->VKneueVorhanden(vg, unconfirmed, undelivered, uninvoiced);
  std::vector<std::string> auswahl;
  // The new delivery goes to the front, and only the front entry is used below; a stored note is
  // sent again only when nothing is undelivered.
  if (undelivered) auswahl.emplace_back(kNeu);
  // Only the first key part is given, so the cursor lands on the first note of the operation or on
  // a later operation, which ends the loop at once.
  notes.FindNearest({TVariant(vg)});
  for (; !notes.Eof() && notes.FieldByName("Vorgang").AsInteger() == vg; notes.Next())
    auswahl.push_back(IntToStr(notes.FieldByName("Nr").AsInteger() + offset));
  // Nothing left to deliver and no note to send again.
  if (auswahl.empty()) return;
  const bool neu = auswahl.front() == kNeu;
  // The entries carry the offset and the table does not: with offset 1000, note 5 is listed as
  // "1005" and turned back into 5 here.
  const int lnr = neu ? next : StrToInt(auswahl.front()) - offset;
  const std::string artikel = B1->VKPOS.FieldByName("Artikel").AsString();
  const std::string text = B1->VKPOS.FieldByName("Bezeichnung").AsString();

  // The note, the quantities, the order date and the booking stand or fall
  // together; the mail goes out only for what is stored.
  try {
    data::write_transaction transaction(C1->transaction_database());
    // The loop above left the cursor behind the notes of this operation. If the note is gone by
    // now, the method ends without a commit and without a mail.
    if (!neu && !notes.FindKey({TVariant(vg), TVariant(lnr)})) return;
    // Has to come before lieferanzahlen_setzen, which looks its positions up in this list.
    C1->VKmakeLieferbarListe(*liste, vg, (*liste).tab1, (*liste).tab2);
    lieferanzahlen_setzen(vg, neu, lnr, *liste);
    // An empty date reads as 0, so the order date is filled in once and an existing one is kept.
    if (B1->VK.FieldByName("BestDatum").AsDateTime() <= 0) {
      B1->VK.Edit();
      B1->VK.FieldByName("BestDatum").SetAsDateTime(Now());
      B1->VK.Post();
    }
    if (neu) {
      int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 0, nummern = 0;
      C1->getStandard(kLieferscheinArt, eroeffnung, schluss, anlage, positionen, formular, kopien, nummern);
      notes.Append();
      notes.FieldByName("Vorgang").SetAsInteger(vg);
      notes.FieldByName("Nr").SetAsInteger(lnr);
      notes.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
      notes.FieldByName("Schluss").SetAsInteger(schluss);
      notes.FieldByName("Anlage").SetAsInteger(anlage);
      notes.FieldByName("Positionen").SetAsInteger(positionen);
      notes.FieldByName("Datum").SetAsDateTime(Now());
      notes.Post();
      if (C1->geteinstellungstr(kOnlinebuchung, 0, Date()) == "TRUE") C1->VKaddLieferung(vg, lnr);
    } else {
      lieferanzahlen_setzen(vg, neu, lnr, *liste);
    }
    transaction.commit();
  } catch (...) {
    // The transaction object belongs to the try block and is already destroyed here. Open edits
    // are cancelled first, then the three tables are read again, so that they show what is really
    // stored.
    try {
      if (notes.State() != dsBrowse) notes.Cancel();
      if (B1->VKPOS.State() != dsBrowse) B1->VKPOS.Cancel();
      if (B1->VK.State() != dsBrowse) B1->VK.Cancel();
      for (TVDRTable* view : {&B1->VK, &B1->VKPOS, &notes}) view->Refresh();
    } catch (...) {
      // The failure of the delivery is the one the user is shown.
    }
    throw;
  }

  // Without the mail module or the customer's record no mail goes out, but the delivery stays
  // booked, since the commit is done.
  if (Email != nullptr && C1->KK.Locate("Nr", TVariant(B1->VK.FieldByName("Kunde").AsInteger()), {})) {
    const std::string adresse = C1->KK.FieldByName("Email").AsString();
    const std::string betreff = "Online Lieferung Nr. " + IntToStr(lnr + offset) + "-" +
                                B1->VK.FieldByName("Auftrag").AsString() + "-" +
                                B1->VK.FieldByName("Kunde").AsString() + ": " + text;
    if (Email->sendMessage(adresse, C1->KK.FieldByName("Name1").AsString(), C1->getLiefermail(artikel), "", betreff))
      Email->versandmeldung(adresse);
  }
}

// Walks the positions and writes to AktAnzahl what this delivery contains: for a new one the open
// quantity of the selected entries, for a stored one the quantity the note holds.
void TA1::lieferanzahlen_setzen(int vg, bool neu, int lnr, TALP& liste) {
  const int titel = C1->VKgetNumTitel(vg);
  TVDRTable& positions = B1->VKPOS;
  positions.Refresh();  // the labels may have been renumbered
  const mainwindow::anzeige_aus off(positions);
  const after_post_ignored ignored(*B1);
  const TBookmark here = positions.GetBookmark();
  int group = -1, counter = 0;
  for (positions.First(); !positions.Eof(); positions.Next()) {
    const int uposnr = positions.FieldByName("UPosNr").AsInteger();
    const std::string artikel = positions.FieldByName("Artikel").AsString();
    const double anzahl = positions.FieldByName("Anzahl").AsFloat();
    // Counts within a group: rows with UPosNr 1, 1, 2 get 1.1, 1.2, 2.1. Rows that cannot be
    // delivered are counted too, or the later labels would miss their list entries.
    counter = uposnr == group ? counter + 1 : 1;
    group = uposnr;
    double q = 0;
    if (neu) {
      double bestaetigt = 0, geliefert = 0, berechnet = 0, nicht_lieferbar = 0;
      C1->VKcheckForSchriftlich(vg, uposnr, artikel, bestaetigt, geliefert, berechnet);
      C1->VKgetLieferfrist(artikel, anzahl - geliefert, nicht_lieferbar);
      if (rules::is_deliverable(anzahl, geliefert, nicht_lieferbar)) {
        // The entry the position list made for the position.
        const std::string zeile = artikel + "\t" + positions.FieldByName("Bezeichnung").AsString();
        // The text must match the list entry exactly; the number prefix exists only with more than
        // one title. Without a match the result is -1 and the quantity stays 0.
        const int eintrag =
            liste.items().IndexOf(titel <= 1 ? zeile : IntToStr(uposnr) + "." + IntToStr(counter) + "\t" + zeile);
        // Of 10 ordered, 3 delivered and 2 not available, 5 go out. A quantity that is not
        // positive is taken over whole.
        if (eintrag >= 0 && liste.ListBox1.item(eintrag)->isSelected())
          q = anzahl > 0 ? anzahl - geliefert - nicht_lieferbar : anzahl;
      }
    } else {
      q = C1->VKistInLieferung(lnr, artikel, uposnr, vg);
    }
    // Rows that already hold the quantity are not posted again.
    if (ungleich(positions.FieldByName("AktAnzahl").AsFloat(), q)) {
      positions.Edit();
      positions.FieldByName("AktAnzahl").SetAsFloat(q);
      positions.Post();
    }
  }
  positions.GotoBookmark(here);
}
