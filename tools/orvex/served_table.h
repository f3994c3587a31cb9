// The library's served-formats table as orvex prints it (`orvex info`; the README holds
// the same text).
#pragma once

#include <string>

#include "base/served_formats.h"

namespace orvex {

// One line per row of the table, then one line per format of this program naming the
// resolutions it is served at in each direction ("-": not served).
std::string ServedTableText();

// Why Configure refuses a request, from the served-formats table, in the words of this
// program: the setting that is not served and what is ("v210 decodes at full resolution
// only", "uyvy encodes from the field layouts 1, 2, 4, 8, 64, 128, 256 only"). `encode`
// picks the direction. Empty when the table serves the request.
std::string ServedAdvice(const FormatRequest& r, bool encode);

}  // namespace orvex
