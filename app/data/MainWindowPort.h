#pragma once
// What the data modules and the business rules reach of the main window of
// an open company: a few fields, the edits whose Tag or focus they set, the
// active page, the status refresh, the returns entry, and the window
// messages they post so that the window does deferred work after the
// running event has returned. The main window implements it and sets A1
// while it exists; tests fake it (app/data/testing/FakePorts.h).

#include <cstdint>
#include <string>

class QObject;
class TStrings;

namespace data {

class main_window_port {
 public:
  virtual ~main_window_port() = default;

  // Window messages TB1 posts; lParam carries the number named.
  // Sets the current sales operation's payment method to lParam.
  static constexpr unsigned ZR_ChangeZA = 0x0400 + 1;
  // Cancels the edit of KK and shows the party numbered lParam.
  static constexpr unsigned WMKundevorhanden = 0x0400 + 8;
  // Reloads the purchase operation view.
  static constexpr unsigned ZR_RefreshEK = 0x0400 + 102;
  // Posts the pending sales position.
  static constexpr unsigned WM_PostVKPOS = 0x0400 + 103;

  // Queues message for the window; it runs after the running handler.
  void post(unsigned message, std::intptr_t lparam = 0);

  // The user lifted the edit lock of sales (purchase) positions.
  bool VKsperreaufgehoben = false;
  bool EKsperreaufgehoben = false;
  // The title label and its number last chosen for new positions.
  std::string VKlastupos;
  int VKlastuposnr = 0;
  std::string EKlastupos;
  int EKlastuposnr = 0;

  // The sales header edits whose Tag (0 or 1) marks an address that
  // differs from the customer's.
  enum class header_edit { DBEdit44, DBEdit45, DBEdit46, DBEdit47 };
  virtual int Tag(header_edit edit) const = 0;
  virtual void SetTag(header_edit edit, int tag) = 0;
  // Focus after a sales (purchase) position was deleted.
  virtual void focusDBEdit1() = 0;
  virtual void focusDBEdit102() = 0;

  // The active page of PageControl1.
  enum class page { TabSheet1, TabSheet2, other };
  virtual page ActivePage() const = 0;
  // Recolour the status letters of the current sales (purchase) operation.
  virtual void VKaktualisiereStatus(bool refresh) = 0;
  virtual void EKaktualisierestatus(bool refresh) = 0;

  // Whether the returns entry holds a row with a returned quantity.
  virtual bool checktmp_ret() = 0;
  // Clears list, posts a pending edit of the returns entry and adds one
  // line per row with a quantity: its 13 fields as text joined by U+00FF.
  virtual void getTMP_RETsl(TStrings& list) = 0;

 protected:
  // The window the messages go to.
  virtual QObject* message_target() = 0;
};

}  // namespace data

// The main window of the open company; null while none is open.
extern data::main_window_port* A1;
