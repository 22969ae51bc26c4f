// VAT lines of sales and purchase invoices: one line per slot of the
// totals with a positive net, so that lists and exports need not total
// the positions again.

#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"

void TC1Rules::write_vat_lines(TVDRTable& lines, int re, const Tgposarray& su) {
  data::write_transaction transaction(transaction_database());
  for (int art = 0; art < static_cast<int>(su.size()); ++art) {
    const bool found = lines.FindKey({TVariant(re), TVariant(art)});
    if (su[art].g <= 0) {
      if (found) lines.Delete();
      continue;
    }
    if (found) {
      lines.Edit();
    } else {
      lines.Append();
      lines.FieldByName("Nr").SetAsInteger(re);
      lines.FieldByName("Art").SetAsInteger(art);
    }
    lines.FieldByName("Satz").SetAsFloat(su[art].s);
    lines.FieldByName("Netto").SetAsFloat(su[art].g);
    lines.Post();
  }
  transaction.commit();
}

void TC1Rules::VKaddVKUST(int re, const Tgposarray& su) { write_vat_lines(VKUST, re, su); }

void TC1Rules::EKaddEKUST(int re, const Tgposarray& su) { write_vat_lines(EKUST, re, su); }

double TC1Rules::EKUSTwerte(int re, int art, double& satz) {
  satz = 0;
  if (!EKUST.FindKey({TVariant(re), TVariant(art)})) return 0;
  satz = EKUST.FieldByName("Satz").AsFloat();
  return EKUST.FieldByName("Netto").AsFloat();
}
