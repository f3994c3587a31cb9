// Model-based mode, the coding passes: the sequential rate-controlled pass with its
// running corrections, the scaled fallback pass, and HDEncMainBody's single stage-2 pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/status.h"
#include "encoder/bitstream_gen.h"
#include "encoder/main_body.h"
#include "encoder/model_rate.h"

namespace enc {
namespace {

void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Group statistics of the first pass over the non-fixed macroblocks' integer targets.
struct SplitState {
  bool split = false;
  double extra = 0.0;
  double cLow = 0.0, cHigh = 0.0;
  int64_t rLow = 0, rHigh = 0;
};

SplitState Statistics(const ModelBasedArrays& a, uint32_t count, int64_t avg) {
  SplitState st;
  int64_t nL = 0, nH = 0, lo = INT64_MAX, hi = INT64_MIN;
  double sL = 0.0, sH = 0.0;
  for (uint32_t m = 0; m < count; ++m) {
    if (a.fixed[m]) continue;
    const int64_t b = static_cast<int64_t>(a.targetBits[m]);
    if (b <= avg) { ++nL; sL += static_cast<double>(b); } else { ++nH; sH += static_cast<double>(b); }
    lo = std::min(lo, b);
    hi = std::max(hi, b);
  }
  const double mL = nL ? sL / static_cast<double>(nL) : 0.0;
  const double mH = nH ? sH / static_cast<double>(nH) : 0.0;
  double v = 0.0;
  for (uint32_t m = 0; m < count; ++m) {
    if (a.fixed[m]) continue;
    const double b = static_cast<double>(static_cast<int64_t>(a.targetBits[m]));
    const double d = b - (b <= static_cast<double>(avg) ? mL : mH);
    v += d * d;
  }
  st.rLow = nL;
  st.rHigh = nH;
  if (nL + nH > 0 && lo != hi && v != 0.0 && (mH - mL) * (mH - mL) / v >= 0.03) {
    st.split = true;
    const int64_t t = static_cast<int64_t>(static_cast<double>(avg) - 300.0);
    st.extra = static_cast<double>(t * nL) - mL * static_cast<double>(nL);
    if (static_cast<double>(t) < mL) st.extra = static_cast<double>(nL) * mL * 0.05;
  }
  return st;
}

}  // namespace

namespace {

// Running state of the rate-controlled pass.
struct PassState {
  SplitState st;
  int64_t avg = 0;       // target bits per macroblock of the compression ID
  int64_t consumed = 0;  // integer targets of the macroblocks chosen so far
  int64_t spent = 0;     // their estimated (or, on the fits path, coded) bits
};

// The fallback's scale: fixed macroblocks keep theirs, the others step up from it until
// their estimate is within their share of 95% of the budget.
int FallbackScale(ModelRateCoder& coder, const ModelBasedArrays& a, uint32_t m, double factor) {
  if (a.fixed[m]) return a.codedScale[m];
  const double lim = std::trunc(static_cast<double>(a.codedBits[m]) * factor - 1.0);
  const uint32_t limit = lim > static_cast<double>(a.dcBits[m]) ? static_cast<uint32_t>(lim) : a.dcBits[m];
  return coder.StepQScaleToFit(m, a.codedScale[m], limit);
}

// The scale of macroblock m in the rate-controlled pass (not the fits path), from its
// integer target b and the corrections so far.
int ControlledScale(const ModelRateCoder& coder, const ModelBasedArrays& a, uint32_t m, int64_t b,
                    const PassState& ps) {
  const SplitState& st = ps.st;
  const double s = a.scale[m], la = a.logBits[m], sl = a.slope[m];
  const double bd = static_cast<double>(b);
  const int64_t d = static_cast<int64_t>(static_cast<double>(ps.spent) - 1.004 * static_cast<double>(ps.consumed));
  if (st.split && a.fixed[m]) return ModelRateCoder::NearestQScaleLevel(s);
  if (st.split && b > ps.avg) {
    const int64_t dh = ps.spent - ps.consumed;
    const int64_t rH = std::max<int64_t>(st.rHigh, 1);
    double target;
    if (st.extra < st.cHigh) {
      const int64_t t = static_cast<int64_t>(static_cast<double>(dh) + st.extra);
      target = static_cast<double>(t < 0 ? b - t / rH : b);
    } else {
      target = bd + (st.cHigh - st.extra) / static_cast<double>(rH);
    }
    return coder.PickQScaleForBits(la, sl, target);
  }
  if (st.split) {
    const int64_t rL = std::max<int64_t>(st.rLow, 1);
    const double target = st.extra <= st.cLow ? static_cast<double>(b - d / rL)
                                              : bd + (st.extra - st.cLow) / static_cast<double>(rL);
    return coder.PickQScaleForBits(la, sl, target);
  }
  if (d < 1)
    return (d >= 0 || a.fixed[m]) ? ModelRateCoder::NearestQScaleLevel(s)
                                  : coder.PickQScaleForBits(la, sl, bd - 0.1 * static_cast<double>(d));
  if (a.fixed[m]) return ModelRateCoder::NearestQScaleLevel(s);
  const double x = d < b / 2 ? bd - 0.1 * static_cast<double>(d) : 0.85 * bd;
  if (x <= 0.0) {
    const int q0 = ModelRateCoder::NearestQScaleLevel(s);
    const double D = (static_cast<double>(a.scaleCeiling[m]) - q0) * 0.5;
    return ModelRateCoder::NearestQScaleLevel(D >= 4.0 ? q0 + 4.0 : q0 + D);
  }
  const int q = coder.PickQScaleForBits(la, sl, x);
  return q - s > 4.0 ? ModelRateCoder::NearestQScaleLevel(s + 4.0) : q;
}

// After the estimate e of a non-fits macroblock: the group corrections and the totals.
void Account(PassState* ps, const ModelBasedArrays& a, uint32_t m, int64_t b, int64_t e) {
  if (ps->st.split && !a.fixed[m]) {
    if (b > ps->avg) {
      --ps->st.rHigh;
      ps->st.cHigh += static_cast<double>(b - e);
    } else {
      --ps->st.rLow;
      ps->st.cLow += static_cast<double>(e - b);
    }
  }
  ps->consumed += b;
  ps->spent += e;
}

}  // namespace

int32_t ModelRateCoder::CodeRows(uint8_t* pictureStart, bool fallback, double factor) {
  const uint64_t endBytes = setup_.pictureBytes - kEndMarkerBytes;  // rows end before the marker
  const uint32_t count = MBCount();
  const ModelBasedArrays& a = picture_.a;
  PassState ps;
  ps.avg = count ? static_cast<int64_t>(setup_.entry->targetBits / count) : 0;
  if (!fallback && !fits_) ps.st = Statistics(a, count, ps.avg);
  bool overflow = false;
  cursor_ = kFrameHeaderBytes;
  for (uint32_t r = 0; r < setup_.rows; ++r) {
    StoreBE32(pictureStart + 0x170 + 4 * r, cursor_ - kFrameHeaderBytes);
    int16_t predictors[3] = {0, 0, 0};
    BitWriter out(row_.data(), row_.size());
    for (uint32_t c = 0; c < setup_.columns; ++c) {
      const uint32_t m = r * setup_.columns + c;
      const int64_t b = static_cast<int64_t>(a.targetBits[m]);
      int Q;
      int64_t e = 0;
      if (fallback) {
        Q = FallbackScale(*this, a, m, factor);
      } else if (fits_) {
        Q = static_cast<int>(a.scale[m]);
        e = b;
        ps.consumed += b;
      } else {
        Q = ControlledScale(*this, a, m, b, ps);
        e = EstimateMBBits(m, Q);
        Account(&ps, a, m, b, e);
      }
      // Room before coding, in bits: what the picture holds so far, this macroblock's
      // header and its expected bits must end before the end marker.
      if (!fallback && !overflow &&
          8 * static_cast<uint64_t>(cursor_) + out.BitCount() + kMBHeaderBits +
                  static_cast<uint64_t>(std::max<int64_t>(e, 0)) >
              8 * endBytes)
        overflow = true;
      Q = std::min(std::max(Q, 1), 128);
      if (!overflow) {
        const uint32_t bits = EncodeMB(MB(m), Q, predictors, out);
        a.codedBits[m] = bits;
        if (!fallback && fits_) ps.spent += bits;
      } else {
        const uint32_t est = fits_ ? EstimateMBBits(m, Q) : static_cast<uint32_t>(e);
        a.codedBits[m] = est;
        if (fits_) ps.spent += est;
      }
      a.codedScale[m] = static_cast<uint16_t>(Q);
    }
    if (overflow || out.BitCount() == 0) continue;
    // A row is copied only when it ends before the end marker (and when it fitted the
    // row buffer, which holds the largest row there is).
    const size_t bytes = out.Finish();
    if (out.Overflowed() || cursor_ + static_cast<uint64_t>(bytes) > endBytes) {
      if (fallback) {
        cursor_ = kFrameHeaderBytes;
        return kErrEncodeBufferOverflow;
      }
      overflow = true;
      continue;
    }
    std::memcpy(pictureStart + cursor_, row_.data(), bytes);
    cursor_ += static_cast<uint32_t>(bytes);
  }
  return overflow ? kErrEncodeBufferOverflow : 0;
}

}  // namespace enc

int32_t HDEncMainBody::RunSinglePass() {
  LLLMController* c = static_cast<LLLMController*>(controller_.get());
  c->SetTargetBits(bitsPerJob_);
  if (bitStreamGen_ == nullptr || !modelCoder_) return kErrNoInitialization;
  bitStreamGen_->SetFrameBuffers(desc_);
  enc::ModelRateCoder& coder = *modelCoder_;
  if (!bitStreamGen_->BindModelPicture(*desc_, &coder)) return kErrNoInitialization;
  coder.AnalyseMBBits();
  const RDStatistics stats = coder.GetRDStatistics();
  if (stats.fits) {
    coder.ResetMBScales();
    return 0;
  }
  int32_t r = c->SetModel(&stats);
  if (r == 0) r = c->Run(nullptr, nullptr, 1, 0);
  if (r == 0) coder.RefineMBScaleModel();
  if (r == 0) r = c->Run(nullptr, nullptr, 0, 0);
  if (r == 0) coder.RoundMBScales();
  return r;
}
