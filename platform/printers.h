// Printers through the print server: the printer list and default, a printer's paper, margins
// and resolution, and a print job of one PDF document. Printer settings are an options text
// ("media=iso_a4_210x297mm orientation-requested=4") rather than a settings block.
// Implemented: [x] list and default [x] paper, margins, resolution [x] the printer's paper list
//              [x] PDF jobs [x] options text
//              [x] the printer's choices of paper, sides, colour and resolution
//              (the dialogs that show them are the control set's)
#pragma once
#include <string>
#include <vector>

namespace platform {

struct TPrinterMetrics {
  double paperWidthMM = 210;   // portrait sides
  double paperHeightMM = 297;
  double leftMM = 0;           // the printable area's offset from the paper's corner
  double topMM = 0;
  int dpi = 300;
  bool landscape = false;
  std::string media;           // the print server's name of the paper, e.g. "iso_a4_210x297mm"
};

// One paper a printer offers: the server's name for it, the name shown to people, its portrait
// sides and the unprintable margins, in millimetres.
struct TPrinterPaper {
  std::string media;  // e.g. "iso_a4_210x297mm"
  std::string name;   // e.g. "A4", "Letter"
  double widthMM = 0, heightMM = 0;
  double leftMM = 0, topMM = 0, rightMM = 0, bottomMM = 0;
};

// The printers the server knows; empty without a server. Connections give up after a few seconds.
std::vector<std::string> printerNames();
// The server's default printer; empty when there is none.
std::string defaultPrinterName();
bool printerExists(const std::string& name);

// The sizes of custom paper a printer takes ("custom_min_…" to "custom_max_…" among its
// media), portrait sides in millimetres, with the margins it keeps on such paper.
struct TPrinterCustomRange {
  double minWidthMM = 0, minHeightMM = 0, maxWidthMM = 0, maxHeightMM = 0;
  double leftMM = 0, topMM = 0;
  // Whether a paper of these portrait sides is within the range.
  [[nodiscard]] bool takes(double widthMM, double heightMM) const;
};
// False when the printer is unknown or takes no custom sizes.
bool printerCustomRange(const std::string& name, TPrinterCustomRange& range);

// Measures a printer with its options applied: false (metrics untouched) when it is unknown.
// A paper is found by the name the printer lists it under (also "custom_…" names), an old-style
// name ("A4") by the paper the server names so; one the printer does not list but takes as a
// custom size is measured as that size; a paper it cannot take gives the printer's own default
// paper (the queue's, not the locale's).
bool measurePrinter(const std::string& name, const std::string& options, TPrinterMetrics& metrics);
// The papers the printer offers, in the server's order, each size once; empty when it is unknown.
std::vector<TPrinterPaper> printerPapers(const std::string& name);
// The options the printer offers, in the order given; others are dropped.
std::string supportedOptions(const std::string& name, const std::string& options);

// One setting the printer offers for its jobs, as the server lists it.
struct TPrinterOption {
  std::string name;                 // "media", "sides", "print-color-mode", "printer-resolution"
  std::vector<std::string> values;  // as a job names them: "iso_a4_210x297mm", "one-sided", "600dpi"
  std::vector<std::string> labels;  // the server's words for people where it has them, else the values
  std::string defaultValue;         // the queue's own choice; empty when it names none
};
// The printer's listed papers, its sides, colour modes and resolutions, each that it offers at
// all; empty when the printer is unknown.
std::vector<TPrinterOption> printerOptions(const std::string& name);

// Sends a PDF file as one job; false with `error` set when the printer or the server refuses.
// A custom paper is also asked for as the description's custom page size, which the server
// prints at its size where it would otherwise take a listed paper near it.
bool printPdfFile(const std::string& printer, const std::string& pdfFile, const std::string& title,
                  int copies, const std::string& options, std::string* error = nullptr);

// Option texts: "name=value" words separated by blanks; a value may be quoted.
std::string optionValue(const std::string& options, const std::string& name);
std::string setOption(const std::string& options, const std::string& name, const std::string& value);

// The server's name for a paper of these sides, e.g. "iso_a4_210x297mm" (either side first), or
// a custom size of the sides as given, width first ("custom_123x187mm_123x187mm").
std::string mediaForSize(double widthMM, double heightMM);
// A custom paper of the sides as given, width first, to a hundredth of a millimetre; empty for
// sides below a hundredth of a millimetre or beyond a hundred metres.
std::string customMediaName(double widthMM, double heightMM);
// Millimetres to a hundredth, without trailing zeros: "210", "104.78".
std::string millimetreText(double mm);
// Paper sides of a media name; false for a name without a size.
bool sizeOfMedia(const std::string& media, double& widthMM, double& heightMM);
// The size a media name of the server names, without the variants the server may add after it
// (a source, a type, "_borderless"): "iso_a4_210x297mm_borderless" is "iso_a4_210x297mm". Other
// names are given back as they are.
std::string paperSizeName(const std::string& media);
// The name people know a paper by ("A4", "Letter", "Envelope #10"), for a paper of that name or
// within 5 points (1.76 mm) of its sides; else its sides in the unit its name gives ("8 x 12 in",
// "1682.04 x 2380.9 mm").
std::string paperDisplayName(const std::string& media, double widthMM, double heightMM);

}  // namespace platform
