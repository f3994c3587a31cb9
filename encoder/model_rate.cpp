// Model-based rate control: LLLMController, the per-picture model coder and the stage-2
// single pass of HDEncMainBody in this mode.
#include "encoder/model_rate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/status.h"
#include "encoder/bitstream_gen.h"
#include "encoder/main_body.h"

namespace {

// x <= y that also holds when either side is not a number.
inline bool LessEqualOrNaN(double x, double y) { return !(x > y); }

}  // namespace

// Keeps pointers, not copies: SolveAllocation writes its scales and bit targets straight into
// these arrays, so they must outlive each Run. A null array is refused before anything is
// assigned, which leaves the previous model in place.
int32_t LLLMController::SetModel(const RDStatistics* stats) {
  if (stats == nullptr || stats->targetBits == nullptr || stats->scale == nullptr ||
      stats->logBits == nullptr || stats->slope == nullptr || stats->fixed == nullptr)
    return kErrNoInitialization;
  mbTargetBits_ = stats->targetBits;
  mbScale_ = stats->scale;
  logBits_ = stats->logBits;
  slope_ = stats->slope;
  fixed_ = stats->fixed;
  reservedBits_ = stats->reservedBits;
  return 0;
}

// Both level arguments are ignored, as the results go to the arrays given to SetModel. Only the
// low byte of passFlag counts, and a non-zero one skips the final scaling of the targets.
int32_t LLLMController::Run(uint16_t*, uint16_t*, uint32_t passFlag, uint32_t) {
  SolveAllocation(static_cast<uint8_t>(passFlag & 0xFF));
  return 0;
}

// Shares the budget among the macroblocks that are not fixed by minimising the sum of q^2 under
// the model bits = exp(a + b ln q). One multiplier lambda serves the whole picture, so the search
// is for a single number, x = ln lambda.
void LLLMController::SolveAllocation(uint8_t firstPass) {
  if (logBits_ == nullptr) return;
  const uint32_t count = static_cast<uint32_t>(mbRows_) * mbColumns_;
  u_.resize(count);
  w_.resize(count);
  const double ln2 = std::log(2.0);
  bool any = false;
  for (uint32_t m = 0; m < count; ++m) {
    // A fixed macroblock has slope 0, whose logarithm below would be minus infinity; its scale and
    // target stay as the analysis set them.
    if (fixed_[m]) continue;
    // Minimising q^2 + lambda exp(a + b ln q) gives ln q = w (u + ln lambda).
    u_[m] = std::log(-slope_[m]) + logBits_[m] - ln2;
    w_[m] = 1.0 / (2.0 - slope_[m]);
    any = true;
  }
  if (!any) return;
  // Predicted bits of the macroblocks that are not fixed when ln lambda is x, with the optimal ln
  // q put into the model.
  auto S = [&](double x) {
    double s = 0.0;
    for (uint32_t m = 0; m < count; ++m)
      if (!fixed_[m]) s += std::exp(logBits_[m] + slope_[m] * w_[m] * (u_[m] + x));
    return s;
  };
  const double s1 = S(-5.0), s0 = S(0.0);
  // Instead of iterating, ln S is taken as a straight line in x through x = -5 and x = 0. With ln
  // S of 12 and 10 there, k is -0.4 and the intercept 10, so a budget of ln 9 gives x = 2.5.
  const double k = (std::log(s1) - std::log(s0)) / -5.0;
  const double intercept = std::log(s1) + 5.0 * k;
  const uint32_t available = targetBits_ - reservedBits_;  // unsigned difference
  const double xStar = (std::log(static_cast<double>(available)) - intercept) / k;
  double total = 0.0;
  for (uint32_t m = 0; m < count; ++m) {
    if (fixed_[m]) continue;
    const double y = w_[m] * (u_[m] + xStar);
    mbScale_[m] = std::exp(y);
    mbTargetBits_[m] = std::exp(logBits_[m] + slope_[m] * y);
    total += mbTargetBits_[m];
  }
  // Later passes hold the targets to the budget with a 0.4% margin: for 1000 available and a total
  // of 1010, the targets shrink to about 996. The scales are left as solved.
  if (!firstPass && 1.004 * total > static_cast<double>(available)) {
    const double f = static_cast<double>(available) / (1.004 * total);
    for (uint32_t m = 0; m < count; ++m)
      if (!fixed_[m]) mbTargetBits_[m] *= f;
  }
}

namespace enc {

// All or nothing: if one array cannot be had, all are released, and At then returns null pointers.
// Every call zeroes the contents, and pointers from an earlier At may no longer hold.
bool ModelArrayStorage::Allocate(size_t n) {
  try {
    bitEstimates_.assign(n, 0);
    bitsAtScale1_.assign(n, 0);
    codedScale_.assign(n, 0);
    peakLevel_.assign(n, 0);
    dcBits_.assign(n, 0);
    codedBits_.assign(n, 0);
    targetBits_.assign(n, 0.0);
    scale_.assign(n, 0.0);
    logBits_.assign(n, 0.0);
    slope_.assign(n, 0.0);
    scaleCeiling_.assign(n, 0.0f);
    fixed_.assign(n, 0);
  } catch (const std::bad_alloc&) {
    *this = ModelArrayStorage();
    return false;
  }
  return true;
}

ModelBasedArrays ModelArrayStorage::At(size_t first) {
  ModelBasedArrays a;
  if (first >= bitEstimates_.size()) return a;  // all null: a descriptor the jobs refuse
  a.bitsAtScale1 = bitsAtScale1_.data() + first;
  a.peakLevel = peakLevel_.data() + first;
  a.dcBits = dcBits_.data() + first;
  a.targetBits = targetBits_.data() + first;
  a.scale = scale_.data() + first;
  a.scaleCeiling = scaleCeiling_.data() + first;
  a.logBits = logBits_.data() + first;
  a.slope = slope_.data() + first;
  a.codedBits = codedBits_.data() + first;
  a.fixed = fixed_.data() + first;
  a.codedScale = codedScale_.data() + first;
  return a;
}

// A scale missing from the table also gives 0, so the result cannot show a miss; pass only levels
// of the table.
int QScaleIndex(int scale) {
  for (int i = 0; i < kQScaleLevelCount; ++i)
    if (QScaleLevels[i] == scale) return i;
  return 0;
}

namespace {
// A macroblock codes at most 12 + 8 x (20 + 63 x 33 + 16) bits: 2104 bytes.
constexpr size_t kMaxMBBytes = 2112;

}  // namespace

void ModelRateCoder::Bind(const ModelPictureSetup& setup, const ModelPicture& picture) {
  setup_ = setup;
  picture_ = picture;
  if (setup.entry != nullptr) codes_.SetTables(*setup.entry, setup.dc);
  const size_t rowBytes = static_cast<size_t>(setup.columns) * kMaxMBBytes + 8;
  if (row_.size() < rowBytes) row_.resize(rowBytes);
}

// Bits left for DC and AC codes. The 1.5 bytes per macroblock are its 12-bit header, which the
// estimates and EncodeMB's result leave out too, so the figures can be compared directly.
uint32_t ModelRateCoder::PictureBitBudget() const {
  const double rows = setup_.rows, cols = setup_.columns;
  return static_cast<uint32_t>(
      (static_cast<double>(setup_.pictureBytes) - 644.0 - 3.875 * rows - 1.5 * rows * cols) * 8.0);
}

// Brings the coefficient to 10-bit scale, then multiplies by a reciprocal in 1/65536 units. At 8
// bits, -300 becomes magnitude 1200, and a reciprocal of 8192 gives 150. The sign is dropped; the
// writer takes it from the coefficient.
uint32_t ModelRateCoder::Quantise(int16_t c, int scaleIndex, int component, int i) const {
  const int shift = 10 - setup_.entry->bitDepth;
  const int16_t t = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(c) << shift));
  const int16_t at = static_cast<int16_t>(static_cast<uint16_t>(t < 0 ? -t : t));
  const int16_t r = static_cast<int16_t>(setup_.quantRecip[(scaleIndex * 2 + component) * 64 + i]);
  int32_t q = (static_cast<int32_t>(at) * r) >> 16;
  const uint32_t limit = MaxCodedMagnitude(setup_.entry->bitDepth);
  if (q < 0) return limit;  // only from a wrapped |t|; the transform never produces it
  return std::min<uint32_t>(static_cast<uint32_t>(q), limit);
}

uint32_t ModelRateCoder::AcBitsOfBlock(const int16_t* block, int component, int scale,
                                       int* peak) const {
  const int s = QScaleIndex(scale);
  const uint32_t* N = setup_.entry->acEncode;
  const uint32_t* F = N + 128;
  const uint32_t E = static_cast<uint32_t>(setup_.entry->bitDepth) - 4;
  uint32_t bits = EobLength();
  uint32_t run = 0;
  int maxQ = 0;
  for (int i = 1; i < 64; ++i) {
    const uint32_t m = Quantise(block[i], s, component, i);
    if (m == 0) {
      ++run;
      continue;
    }
    maxQ = std::max<int>(maxQ, static_cast<int>(m));
    const uint32_t* table = run ? F : N;
    // The extra 1 is the sign bit. Above 64 the code comes from the table's upper half plus E
    // escape bits: 130 has escape value 2 and reads entry 66.
    if (m <= 64) bits += (table[m] & 0xFF) + 1;  // 64 counts with its plain code here
    else bits += E + (table[64 + m - 64 * ((m - 1) >> 6)] & 0xFF) + 1;
    // The zeros are charged only once a non-zero value ends them, so a trailing run costs nothing
    // beyond the end-of-block code.
    if (run) bits += setup_.entry->runEncode[run] & 15;
    run = 0;
  }
  if (peak != nullptr) *peak = maxQ;
  return bits;
}

// Needs dcBits from AnalyseMBBits, since only the AC part is counted again. Each call also
// overwrites the macroblock's entry in bitEstimates, so that array reflects the last scale tried.
uint16_t ModelRateCoder::EstimateMBBits(uint32_t m, int scale) {
  uint32_t bits = picture_.a.dcBits[m];
  const int16_t* mb = MB(m);
  for (int b = 0; b < 8; ++b) bits += AcBitsOfBlock(mb + 64 * b, b < 4 ? 0 : 1, scale, nullptr);
  const uint16_t e = static_cast<uint16_t>(bits);
  picture_.bitEstimates[m] = e;
  return e;
}

// Fits each macroblock's model through two points: its exact bits at scale 1, and DC plus
// end-of-block bits alone at scale 1 + peak. With 512 bits, a floor of 64 and peak 7, the slope is
// (ln 64 - ln 512) / ln 8 = -1.
void ModelRateCoder::AnalyseMBBits() {
  const uint32_t budget = PictureBitBudget();
  reservedBits_ = 0;
  uint64_t sum = 0;
  const uint32_t eob8 = 8 * EobLength();
  for (uint32_t r = 0; r < setup_.rows; ++r) {
    // The predictors restart with each row, so a row's DC codes depend on no other row.
    int16_t predictors[3] = {0, 0, 0};
    for (uint32_t c = 0; c < setup_.columns; ++c) {
      const uint32_t m = r * setup_.columns + c;
      const int16_t* mb = MB(m);
      uint32_t dc = 0, ac = 0;
      int peak = 0;
      // Record order differs from the coding order, but the blocks of each component come in the
      // same sequence in both, so the DC differences match those the writer codes.
      for (int b = 0; b < 8; ++b) {
        const int32_t d = NextDCDifference(mb[64 * b], predictors[PredictorOfBlock(b)], setup_.dc.limit);
        dc += setup_.dc.centre[d] & 0xFF;
        int p = 0;
        ac += AcBitsOfBlock(mb + 64 * b, b < 4 ? 0 : 1, 1, &p);
        peak = std::max(peak, p);
      }
      const uint32_t total = dc + ac;
      sum += total;
      picture_.a.bitsAtScale1[m] = picture_.bitEstimates[m] = static_cast<uint16_t>(total);
      picture_.a.dcBits[m] = dc;
      const uint32_t level = 1 + static_cast<uint32_t>(peak);
      picture_.a.peakLevel[m] = level;
      picture_.a.scaleCeiling[m] = static_cast<float>(2 * level + 1);
      picture_.a.logBits[m] = std::log(static_cast<double>(total));
      if (level > 1) {
        picture_.a.slope[m] = (std::log(static_cast<double>(dc + eob8)) - std::log(static_cast<double>(total))) /
                              std::log(static_cast<double>(level));
        picture_.a.fixed[m] = 0;
        picture_.a.scale[m] = 0.0;
        picture_.a.targetBits[m] = 0.0;
      } else {
        // With no AC level left at scale 1, a coarser scale saves nothing. The macroblock stays at
        // 1 and its bits are reserved ahead of the allocation.
        picture_.a.slope[m] = 0.0;
        picture_.a.fixed[m] = 1;
        picture_.a.scale[m] = 1.0;
        picture_.a.targetBits[m] = static_cast<double>(dc + eob8);
        reservedBits_ += dc + eob8;
      }
    }
  }
  fits_ = sum < budget ? 1 : 0;
}

RDStatistics ModelRateCoder::GetRDStatistics() const {
  RDStatistics s;
  s.fits = fits_;
  s.reservedBits = reservedBits_;
  s.targetBits = picture_.a.targetBits;
  s.scale = picture_.a.scale;
  s.logBits = picture_.a.logBits;
  s.slope = picture_.a.slope;
  s.fixed = picture_.a.fixed;
  return s;
}

void ModelRateCoder::ResetMBScales() {
  for (uint32_t m = 0; m < MBCount(); ++m) {
    picture_.a.scale[m] = 1.0;
    picture_.a.targetBits[m] = picture_.a.bitsAtScale1[m];
  }
}

// Rounds up, so no scale becomes finer than the solver asked for: 3.01 becomes 4.
void ModelRateCoder::RoundMBScales() {
  for (uint32_t m = 0; m < MBCount(); ++m) picture_.a.scale[m] = std::ceil(picture_.a.scale[m]);
}

void ModelRateCoder::RefineMBScaleModel() {
  int k = 0;
  for (uint32_t m = 0; m < MBCount(); ++m) {
    const double s = picture_.a.scale[m];
    while (k < kQScaleLevelCount && QScaleLevels[k] < s) ++k;
    if (k >= kQScaleLevelCount) k = kQScaleLevelCount - 1;
    if (k > 0 && s - QScaleLevels[k - 1] <= QScaleLevels[k] - s) --k;
    const double a = picture_.a.logBits[m];
    int Q;
    double reference;
    // At scale 1 ln Q is 0 and the slope could not be derived from it, so the model is checked at
    // scale 2 against its own rounded prediction.
    if (k == 0) {
      Q = 2;
      k = 1;
      reference = std::trunc(std::exp(a + picture_.a.slope[m] * std::log(2.0)) + 0.5);
    } else {
      Q = QScaleLevels[k];
      reference = picture_.a.targetBits[m];
    }
    const double e = EstimateMBBits(m, Q);
    const double le = std::log(e);
    // Redraws the line from the scale-1 point to the bits just counted when they miss by more than
    // 25. From 800 bits at scale 1 to 200 at Q = 4 the slope is -1. Requiring fewer bits than at
    // scale 1 keeps it negative, as the logarithm in SolveAllocation needs.
    if (std::fabs(e - reference) > 25.0 && le - a < 0.0)
      picture_.a.slope[m] = (le - a) * static_cast<double>(static_cast<float>(1.0 / std::log(static_cast<double>(Q))));
  }
}

int ModelRateCoder::PickQScaleForBits(double a, double b, double target) const {
  const double lq = (std::log(target) - a) / b;
  // A flat model whose bits equal the target gives 0/0 here, and the comparison sends that to
  // scale 1.
  if (LessEqualOrNaN(lq, 0.0)) return 1;
  int k;
  if (LessEqualOrNaN(lq, std::log(2.0))) {
    k = 1;
  } else {
    k = 0;
    for (int i = 2; i < kQScaleLevelCount; ++i)
      if (LessEqualOrNaN(lq, std::log(static_cast<double>(QScaleLevels[i])))) {
        k = i;
        break;
      }
    if (k == 0 || k == kQScaleLevelCount - 1) return 128;
  }
  // Compares the two neighbouring levels by predicted bits, not by scale; a tie takes the coarser.
  // With 800 bits at scale 1, slope -1, target 180 and neighbours 4 and 6, the predictions are 200
  // and 133, so 4 wins.
  const double lo = std::exp(a + b * std::log(static_cast<double>(QScaleLevels[k - 1])));
  const double hi = std::exp(a + b * std::log(static_cast<double>(QScaleLevels[k])));
  return std::fabs(hi - target) <= std::fabs(lo - target) ? QScaleLevels[k] : QScaleLevels[k - 1];
}

// Nearest by distance in scale, where a tie takes the finer level, unlike PickQScaleForBits.
int ModelRateCoder::NearestQScaleLevel(double x) {
  if (LessEqualOrNaN(x, 1.0)) return 1;
  for (int i = 1; i < kQScaleLevelCount; ++i)
    if (QScaleLevels[i] >= x)
      return x - QScaleLevels[i - 1] > QScaleLevels[i] - x ? QScaleLevels[i] : QScaleLevels[i - 1];
  return 128;
}

// Moves up at least one level, even if the current one fits. Level 128 is accepted without an
// estimate, so the result may still exceed the limit, and bitEstimates then holds the count of an
// earlier level.
int ModelRateCoder::StepQScaleToFit(uint32_t m, int scale, uint32_t limit) {
  if (scale >= 128) return 128;
  int k = QScaleIndex(scale);
  do {
    ++k;
  } while (QScaleLevels[k] < 128 && EstimateMBBits(m, QScaleLevels[k]) > limit);
  return QScaleLevels[k];
}

uint32_t ModelRateCoder::EncodeMB(const int16_t* mb, int scale, int16_t predictors[3], BitWriter& out) const {
  const uint64_t start = out.BitCount();
  const int s = QScaleIndex(scale);
  // All 63 AC positions are quantised; the mask holds the non-zero ones, so trailing
  // zeros are not coded.
  auto quantise = [&](int slot, const int16_t* c, uint16_t* u) {
    // Bit i stands for position i, and bit 0 stays clear because the DC value has its own code.
    // Levels at 1 and 5 give mask 34, from which the writer derives a run of 3.
    uint64_t mask = 0;
    for (int i = 1; i < 64; ++i) {
      u[i] = static_cast<uint16_t>(Quantise(c[i], s, slot < 4 ? 0 : 1, i));
      if (u[i] != 0) mask |= uint64_t(1) << i;
    }
    return mask;
  };
  codes_.PutMacroblock(out, static_cast<uint32_t>(scale), setup_.entry->frameCoded, mb, predictors, quantise);
  return static_cast<uint32_t>(out.BitCount() - start - kMBHeaderBits);
}

int32_t ModelRateCoder::EncodeFrameRateControlled(uint8_t* pictureStart) {
  return CodeRows(pictureStart, false, 0.0);
}

// Uses the codedBits of the attempt before it, so it must follow one. The factor is the share of
// that spending that fits 95% of the budget, with the DC bits of fixed macroblocks taken off both
// sides: 950, 1200 and 200 give 0.75.
int32_t ModelRateCoder::EncodeFrameFallback(uint8_t* pictureStart) {
  const uint32_t b95 = static_cast<uint32_t>(0.95 * PictureBitBudget());
  uint32_t fixedCount = 0, fixedDC = 0, spent = 0;
  for (uint32_t m = 0; m < MBCount(); ++m) {
    spent += picture_.a.codedBits[m];
    if (picture_.a.fixed[m]) {
      ++fixedCount;
      fixedDC += picture_.a.dcBits[m];
    }
  }
  const double factor =
      fixedCount > 0 ? static_cast<double>(b95 - fixedDC) / static_cast<double>(spent - fixedDC)
                     : static_cast<double>(b95) / static_cast<double>(spent);
  return CodeRows(pictureStart, true, factor);
}

int32_t ModelRateCoder::EncodePicture(uint8_t* pictureStart, uint32_t* bytesWritten) {
  fits_ = 0;
  uint64_t sum = 0;
  // Sums bitsAtScale1 because bitEstimates may by now hold counts at other scales.
  for (uint32_t m = 0; m < MBCount(); ++m) sum += picture_.a.bitsAtScale1[m];
  fits_ = sum < PictureBitBudget() ? 1 : 0;
  int32_t r = EncodeFrameRateControlled(pictureStart);
  // Only an overflow is tried again, from the same picture start; any other result is returned as
  // it is.
  if (r == kErrEncodeBufferOverflow) r = EncodeFrameFallback(pictureStart);
  if (bytesWritten != nullptr) *bytesWritten = cursor_ > kFrameHeaderBytes ? cursor_ - kFrameHeaderBytes : 0;
  return r;
}

}  // namespace enc
