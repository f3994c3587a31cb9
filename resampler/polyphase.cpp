// Plain parts of the shared filter arithmetic: descriptor checks, extended-line lengths,
// the SSE2 coefficient rows built from the descriptor tables, and the plain byte FIR.
#include "resampler/polyphase.h"

#include <cassert>

namespace resample {

bool DescriptorUsable(const PolyphaseFilterDescriptor* d) {
  if (d == nullptr || d->outputsPerGroup < 1 || d->outputsPerGroup > 11 || d->inputsPerGroup < 1 ||
      d->edgeCopies < 0 || d->edgeCopies > 64)
    return false;
  for (int32_t k = 0; k < d->outputsPerGroup; ++k) {
    if (d->start[k] < 0 || d->start[k] > 64 || d->taps[k] < 0 || d->coefficientOffset[k] < 0 ||
        d->coefficientOffset[k] + d->taps[k] > 64)
      return false;
  }
  return true;
}

size_t ExtendedLength(const PolyphaseFilterDescriptor& d, int32_t n, int32_t baseStep) {
  const int32_t groups = GroupCount(d, n);
  if (groups == 0) return 0;
  int64_t reach = 0;
  for (int32_t k = 0; k < d.outputsPerGroup; ++k) reach = std::max<int64_t>(reach, d.start[k] + d.taps[k]);
  const int64_t covered = int64_t(groups - 1) * baseStep + reach;
  return static_cast<size_t>(std::max<int64_t>(covered, 2 * int64_t(d.edgeCopies) + n + 1));
}

namespace {

// Taps of output k within its 8-word row (trailing zeros dropped).
int32_t RowSpan(const Sse2FilterRows& f, int32_t k) {
  int32_t span = 0;
  for (int32_t i = 0; i < 16; ++i)
    if (f.rows[k][i] != 0) span = i + 1;
  return span;
}

// The paired-group form (polyphase.h) of a 4:3 filter: lane j of the low half reads the
// window at 3g - 1 + j and gives output j; lane j of the high half reads 3g + 3 + j and
// gives output (j + 1) mod 4 of the next group. Each output's taps must fall in its window.
void SetPairedGroups(Sse2FilterRows* f) {
  f->pairedGroups = false;
  if (f->outputs != 4 || f->stride != 3) return;
  int32_t shift[2][4], output[2][4];
  for (int32_t j = 0; j < 4; ++j) {
    output[0][j] = j;
    shift[0][j] = f->offset[j] - (j - 1);
    output[1][j] = (j + 1) % 4;
    shift[1][j] = f->offset[output[1][j]] - j;
    for (int32_t h = 0; h < 2; ++h) {
      const int32_t k = output[h][j];
      if (f->vectors[k] != 1 || shift[h][j] < 0 || shift[h][j] + RowSpan(*f, k) > 8) return;
    }
  }
  for (int32_t h = 0; h < 2; ++h)
    for (int32_t j = 0; j < 4; ++j)
      for (int32_t t = 0; t < 8; ++t) {
        const int32_t i = t - shift[h][j];
        f->pairs[h][t / 2][2 * j + t % 2] = i >= 0 && i < 8 ? f->rows[output[h][j]][i] : 0;
      }
  f->pairedGroups = true;
}

}  // namespace

Sse2FilterRows MakeSse2Rows(const PolyphaseFilterDescriptor& d) {
  Sse2FilterRows f;
  f.outputs = std::min(d.outputsPerGroup, 4);
  f.stride = d.inputsPerGroup;
  f.edgeCopies = d.edgeCopies;
  for (int32_t k = 0; k < f.outputs; ++k) {
    const int32_t* c = d.coefficients + d.coefficientOffset[k];
    int32_t first = 0, last = -1;
    for (int32_t t = 0; t < d.taps[k]; ++t) {
      if (c[t] == 0) continue;
      if (last < 0) first = t;
      last = t;
    }
    const int32_t span = last - first + 1;
    assert(span <= 16);
    f.offset[k] = d.start[k] + first;
    f.vectors[k] = span > 8 ? 2 : 1;
    for (int32_t i = 0; i < span; ++i) f.rows[k][i] = static_cast<int16_t>(c[first + i]);
  }
  SetPairedGroups(&f);
  return f;
}

size_t Sse2ExtendedLength(const Sse2FilterRows& f, int32_t groups) {
  if (groups <= 0) return 0;
  int64_t reach = 0;
  for (int32_t k = 0; k < f.outputs; ++k) reach = std::max<int64_t>(reach, f.offset[k] + 8 * f.vectors[k]);
  return static_cast<size_t>(int64_t(groups - 1) * f.stride + reach);
}

void FillEdges(int16_t* ext, int32_t n, int32_t front, size_t length) {
  if (n <= 0) return;
  for (int32_t j = 0; j < front; ++j) ext[j] = ext[front];
  const int16_t last = ext[front + n - 1];
  for (size_t j = size_t(front) + size_t(n); j < length; ++j) ext[j] = last;
}

void FirBytes(const Sse2ByteFir& f, const uint8_t* ext, int32_t count, uint8_t* dst) {
  const int32_t round = 1 << (f.shift - 1);
  for (int32_t o = 0; o < count; ++o) {
    const int32_t phase = o % f.period;
    const uint8_t* w = ext + int64_t(o / f.period) * f.advance + f.offset[phase];
    int32_t sum = 0;
    for (int32_t i = 0; i < 8; ++i) sum += int32_t(f.rows[phase][i]) * w[i];
    dst[o] = static_cast<uint8_t>(Clamp((sum + round) >> f.shift, 0, 255));
  }
}

}  // namespace resample
