// r_pickLatLong: TPickLatLong enters a latitude or a longitude in degrees, minutes and seconds. On
// a page it is a framed field showing the angle as text; a click opens it in a dialog with three
// edits (decimal degrees, decimal minutes, seconds) and a hemisphere box. Every accepted change
// fires onChange at once; Cancel puts back what the dialog opened with.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/TQYcontrol.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_edit.h"

class TQYdlg;

// Decimals of the last unit of an angle's text in a format (seconds for degrees, minutes and
// seconds; 3, 5 and 6 at most): the fewest that show the angle as precisely as it was given (the
// fewest decimals that hold it, up to the file's 8), so that 51.5 reads 51° 30' 0.0" and
// -0.116667 reads 0° 07' 0.0", where three decimals showed the rounding of the sixth (0.001").
[[nodiscard]] int angleTextDecimals(double angle, int format);

class TPickLatLong : public ::TCustomControl {
 public:
  using Notify = std::function<void(TPickLatLong*)>;
  explicit TPickLatLong(platform::TWinControl* owner);
  ~TPickLatLong() override;

  [[nodiscard]] double angle() const { return fdecdegrees; }
  // From code: no event. A value that is no finite angle within a turn shows 0 (its sign kept).
  void setangle(double x);
  [[nodiscard]] int32_t format() const { return fformat; }
  void setFormat(int32_t f) { fformat = f; }
  [[nodiscard]] bool NorthSouth() const { return fNS; }
  void setNorthSouth(bool v) { fNS = v; }
  [[nodiscard]] int32_t colourValue() const { return fcolour; }
  void setColour(int32_t);
  [[nodiscard]] bool enabled() const { return fenabled; }
  void setEnabled(bool);
  // The box its page gives it (bounds()). While it is open in its dialog the field stays where
  // the dialog shows it, and the box is where it goes back to.
  void setbounds(int left, int top, int width, int height);
  [[nodiscard]] const platform::TRect& bounds() const { return fbounds; }
  // Its page moved its children by dy (it scrolled). Away in its dialog, the field comes back
  // moved with them.
  void pageScrolled(int dy);
  [[nodiscard]] bool positive() const { return fpositive; }
  [[nodiscard]] int degrees() const { return fdegrees; }
  [[nodiscard]] int minutes() const { return fminutes; }
  [[nodiscard]] double decMinutes() const { return fdecMinutes; }
  [[nodiscard]] double seconds() const { return fseconds; }
  // The angle as the field shows it (with the hemisphere word).
  [[nodiscard]] std::string angleText() const;
  // The click rule: the control opens the dialog; an edit or the box takes the change.
  void doClick(void* sender);
  // Whether the edits hold an angle the dialog may close on; otherwise a message box gives the
  // range of the edit that is out of it, which is marked.
  bool acceptable();
  void doResize();
  // The compact field opens its dialog on Enter and Space.
  [[nodiscard]] bool wantsKey(int vk) const override { return vk == platform::VK_RETURN && TabStop; }

  TQYdlg* dlg = nullptr;
  int fh = 0;
  std::unique_ptr<Tedit> degEdit, minedit, secEdit;
  std::unique_ptr<TcheckBox> minusBox;
  Notify onResult, onChange;
  int decplaces = 0;
  double magnify = 1.0;
  bool withDlg = true;
  std::string title;

 protected:
  void Paint() override;
  platform::LRESULT WndProc(platform::TMsg&) override;

 private:
  [[nodiscard]] int sz(int n) const;
  void fillEdits(bool deg, bool min, bool sec);
  void editChanged(Tedit* e);
  void changed();
  int32_t fformat = 202;
  bool fpositive = true;
  bool fNS = true;
  int32_t fcolour = 0xFFFFFF;
  double fdecdegrees = 0, fdecMinutes = 0, fseconds = 0;
  int fdegrees = 0, fminutes = 0;
  platform::TRect fbounds;
  // In its dialog: where it goes back to on its page, kept as the page lays out and scrolls.
  bool faway = false;
  platform::TRect fhomeBox;
  bool fenabled = true;
  bool fspaceDown = false;  // Space went down here: the dialog opens when it comes up
};
