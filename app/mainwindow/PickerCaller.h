#pragma once
// What the pickers TF1 and TE1 learn from the form that opened them: the
// opener sets the picker's Tag to itself, and the picker asks it which of
// its controls is active to decide where "Übernehmen" writes. The main
// window and the later forms (payment receipt, article manager, stock
// vouchers) implement it, so the pickers include none of their headers.

#include <string>

class TDataSet;
class TForm;

namespace mainwindow {

class picker_caller {
 public:
  virtual ~picker_caller() = default;

  enum class target {
    other,
    // The main window's customer field of the sales page, supplier field
    // of the purchase page, article fields of the two position grids.
    sales_customer,
    purchase_supplier,
    sales_article,
    purchase_article,
    // The payment receipt form's number field.
    payment_number,
    // The article manager: its supplier-article grid, its list button
    // "Liste", or any other control of it.
    article_supplier_grid,
    article_list_button,
    article_manager,
    // The stock voucher form's first and second article field.
    stock_first_article,
    stock_second_article,
  };
  virtual target active_target() const = 0;

  // The payment receipt form: the number field takes the picked number
  // with its automatic change switched off. The article manager: its mail
  // recipient field takes it.
  virtual void take_number(target where, const std::string& number) {
    (void)where;
    (void)number;
  }
  // The stock voucher form's line table behind its first or second
  // article field.
  virtual TDataSet* line_table(target where) {
    (void)where;
    return nullptr;
  }

  // The article manager's second-level variants, which the template
  // dialogs save and load: the variant table over the shown article master
  // and first-level variant, and the caption field V2_NAME of the current
  // second-level variant. No table elsewhere.
  struct variant_scope {
    TDataSet* table = nullptr;
    std::string artikel;
    int var1 = 0;
  };
  virtual variant_scope variants() { return {}; }
  virtual std::string V2_NAME() const { return {}; }
};

// The picker's caller, or nullptr when the Tag holds no form that is one.
picker_caller* caller_of(const TForm& picker);

}  // namespace mainwindow

// The mail-merge form while it exists: it receives the count of the last
// customer search synchronously, while its number list is still there.
extern TForm* A34;
