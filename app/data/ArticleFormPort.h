#pragma once
// What the data module reaches of the article form: the article number
// edit it makes read-only once a master is stored. The form implements it
// and sets Artikelverwaltung while it is open; tests fake it.

namespace data {

class article_form_port {
 public:
  virtual ~article_form_port() = default;
  virtual void SetDBEdit88ReadOnly(bool read_only) = 0;
};

}  // namespace data

// The article form; null while it is closed.
extern data::article_form_port* Artikelverwaltung;
