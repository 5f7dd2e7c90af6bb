// r_missingData: what a page says where a file of the data folder is missing (the pages still work
// without it): what is missing and the file looked for, then the data builder's command that makes
// the folder, drawn on a dark plate in the page's own area.
#pragma once
#include <string>
#include <vector>

#include "platform/canvas.h"

// The lines for files of one data folder (full paths) that are missing, or that could not be read
// where one of them is there; empty when none is given.
[[nodiscard]] std::vector<std::string> missingDataLines(const std::string& what, const std::vector<std::string>& files,
                                                        const std::string& builderFolder);
// Of the data folder's files (names), those that are not there, as full paths.
[[nodiscard]] std::vector<std::string> filesMissing(const std::string& folder, const std::vector<std::string>& names);
// Draws the lines centred in box on a dark plate just large enough for them; a line wider than
// the box is wrapped at its blanks (a path without blanks, anywhere).
void paintMissingData(platform::TCanvas& cv, const platform::TRect& box, const std::vector<std::string>& lines);
