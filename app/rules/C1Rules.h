#pragma once
// The company module with its business rules: the one class derived from
// TC1, which the session and the tests create. It defines the business
// methods TC1 declares and installs the rules' table events before the
// company is opened.

#include "app/data/C1_.h"

class TC1Rules : public TC1 {
 public:
  TC1Rules();
  ~TC1Rules() override;

  // Sales chain, tracking and stock counters, numbers, VAT lines.

  // Payment methods and terms texts, purchase terms, tax entries, accounts
  // and tax keys, bank connections and mandates.
  void VKPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action) override;
};
