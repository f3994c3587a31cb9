// The library's served-formats table as orvex prints it (`orvex info`; the README holds
// the same text).
#pragma once

#include <string>

namespace orvex {

// One line per row of the table, then one line per format of this program naming the
// resolutions it is served at in each direction ("-": not served).
std::string ServedTableText();

}  // namespace orvex
