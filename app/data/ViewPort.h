#pragma once
// How the central data module reaches the views of the window data module:
// after a business method has changed rows behind a form, the form's table
// is refreshed, or its pending edit posted first. The window data module
// installs it; with none installed nothing happens; tests fake it.

#include <string>

namespace data {

class view_port {
 public:
  virtual ~view_port() = default;
  // Re-reads the view's table of that name so that it shows the new rows.
  virtual void refresh(const std::string& table) = 0;
  // Posts the edit of a stored row the view's table of that name holds, if
  // any; a row being entered stays as it is.
  virtual void post_pending(const std::string& table) = 0;
};

}  // namespace data
