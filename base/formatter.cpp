// Formatter::SetInfo: configuration copy and block offset derivation.
#include "base/formatter.h"

void Formatter::SetInfo(const FormatterInfo_t* info) {
  // A null info leaves the whole object as it was, BlockOffsetTable included.
  if (info == nullptr) return;
  chromaMode = info->chromaMode;
  fieldLayout = static_cast<int32_t>(info->fieldLayout);
  componentOrder = info->componentOrder;
  resolutionDivisor = info->resolution;
  componentCode = info->componentCode;
  bitDepth = info->bitDepth;
  encodeRowBytes = info->encodeRowBytes;
  decodeRowBytes = info->decodeRowBytes;
  fieldGap = info->fieldGap;
  height = info->height;
  width = info->width;
  mbRows = info->mbRows;
  mbColumns = info->mbColumns;
  padLines = info->padLines;
  frameCoded = info->frameCoded;
  blockLayout = info->blockLayout;
  rematrixFlag = info->rematrixFlag;
  rgbMatrixSelect = info->rgbMatrixSelect;
  lumaMax = info->lumaMax;
  lumaMin = info->lumaMin;
  chromaMax = info->chromaMax;
  chromaMin = info->chromaMin;
  semiPlanarMatrixIndex = info->semiPlanarMatrixIndex;
  planarSampleCode = info->planarSampleCode;
  chromaFilterFlag = info->chromaFilterFlag;
  planarHalfHeightFlag = info->planarHalfHeightFlag;

  // Positions of Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0 Cr1 in units of 8 samples. Layouts 1, 2 and 8
  // set only some entries and keep the others.
  uint16_t* t = BlockOffsetTable;
  // A block of 64 samples spans 8 units, so entries are multiples of 8. Layout 3 stores Cr before
  // Cb: t[4] = 48 puts Cb0 at sample 384, t[6] = 32 puts Cr0 at sample 256.
  switch (blockLayout) {
    case 3: { const uint16_t v[8] = {0, 8, 16, 24, 48, 56, 32, 40}; for (int i = 0; i < 8; ++i) t[i] = v[i]; break; }
    case 5: { const uint16_t v[8] = {0, 8, 16, 24, 32, 48, 40, 56}; for (int i = 0; i < 8; ++i) t[i] = v[i]; break; }
    // Entries 2, 3, 5 and 7 stay untouched: after an earlier layout 3, t[2] still holds 16.
    case 1:
    case 2: t[0] = 0; t[1] = 8; t[4] = 24; t[6] = 16; break;
    case 8: t[0] = 0; t[1] = 8; t[4] = 16; t[6] = 24; break;
    // Other codes, 0 and 7 included, place the blocks in entry order, so Cb1 (t[5]) lies at 40.
    default: for (int i = 0; i < 8; ++i) t[i] = static_cast<uint16_t>(8 * i); break;
  }
}
