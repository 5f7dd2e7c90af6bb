// r_printDialogs: the printer dialogs of the control set. Printer setup shows the print server's
// queues, the chosen queue's papers and the orientation, with a button to the queue's own
// settings; the queue's settings show its papers, sides, colour modes and resolutions as the
// server lists them. installPrinterDialogs makes them the printer object's.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/printers.h"
#include "ui/r_QYcontrols.h"

class TPrint;
class TQYdlg;
class TcomboBox;
struct TprinterChoice;

// Gives the printer object its setup and settings dialogs.
void installPrinterDialogs();

// The content of the printer-setup dialog. Choosing another printer fills the papers with its
// own; "Properties" opens the settings dialog of the printer chosen (which becomes the printer
// object's, and is given back when the setup is cancelled).
class TprinterSetupPanel : public ::TCustomControl {
 public:
  TprinterSetupPanel(platform::TWinControl* owner, TPrint& print, const TprinterChoice& choice);
  ~TprinterSetupPanel() override;
  // The choice as the controls hold it.
  void readChoice(TprinterChoice& choice) const;
  void doClick(void* sender);

  std::unique_ptr<TcomboBox> printerBox, paperBox;
  std::unique_ptr<TcheckBox> portraitBox, landscapeBox;
  std::unique_ptr<Tbutton> propertiesBut;
  TQYdlg* dlg = nullptr;
  // The panel on the screen, for what drives the dialog from outside (tests, scripts).
  static inline TprinterSetupPanel* shown = nullptr;

 protected:
  void Paint() override;

 private:
  void fillPapers(const std::string& printer, const std::string& media);
  void setLandscape(bool value);
  TPrint& fprint;
  std::vector<std::string> fmedia;  // the server's name of each paper of paperBox
};

// The content of a printer's settings dialog: one list per setting the printer offers.
class TprinterSettingsPanel : public ::TCustomControl {
 public:
  TprinterSettingsPanel(platform::TWinControl* owner, const std::string& printer, const std::string& options);
  ~TprinterSettingsPanel() override;
  // The options given with each setting as chosen.
  [[nodiscard]] std::string options() const;
  // The list of a setting ("media", "sides", "print-color-mode", "printer-resolution"); null when
  // the printer does not offer it.
  [[nodiscard]] TcomboBox* box(const std::string& setting) const;

  std::vector<platform::TPrinterOption> settings;
  std::vector<std::unique_ptr<TcomboBox>> boxes;
  TQYdlg* dlg = nullptr;
  static inline TprinterSettingsPanel* shown = nullptr;

 protected:
  void Paint() override;

 private:
  std::string foptions;
  std::vector<int> fshownAt;  // each list's line as the dialog opened
};

// The dialogs: true, with the choice or the options, on OK. With no printer on the server, or a
// printer gone from it, a message says so instead and they answer false.
bool printerSetupDialog(TPrint& print, TprinterChoice& choice);
bool printerSettingsDialog(const std::string& printer, std::string& options);
