// Sign-extension table: an s-bit code r with its top bit set is r, otherwise r - (2^s - 1)
// (so the codes 0 .. 2^(s-1) - 1 stand for -(2^s - 1) .. -2^(s-1)).
#include "codec/signed_value_table.h"

#include <mutex>

namespace {

int16_t g_signedValueStorage[kSignedValueTableSize];
std::once_flag g_signedValueOnce;

}  // namespace

const int16_t (&g_signedValueTable)[kSignedValueTableSize] = g_signedValueStorage;

const int16_t* EnsureSignedValueTable() {
  std::call_once(g_signedValueOnce, [] {
    g_signedValueStorage[0] = 0;
    g_signedValueStorage[1] = 0;
    for (int s = 1; s <= 13; ++s) {
      const int base = 1 << s;
      for (int r = 0; r < base; ++r) {
        const bool topBit = (r >> (s - 1)) & 1;
        g_signedValueStorage[base + r] = static_cast<int16_t>(topBit ? r : r - (base - 1));
      }
    }
  });
  return g_signedValueStorage;
}
