// Model-based mode, the coding passes: the sequential rate-controlled pass with its
// running corrections, the scaled fallback pass, and HDEncMainBody's single stage-2 pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/status.h"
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

int32_t ModelRateCoder::CodeRows(uint8_t* pictureStart, bool fallback, double factor) {
  const uint64_t endBytes = setup_.pictureBytes - kEndMarkerBytes;  // rows end before the marker
  const uint32_t count = MBCount();
  const ModelBasedArrays& a = picture_.a;
  const int64_t avg = count ? static_cast<int64_t>(setup_.entry->targetBits / count) : 0;
  SplitState st;
  if (!fallback && !fits_) st = Statistics(a, count, avg);
  int64_t consumed = 0, spent = 0;
  bool overflow = false;
  cursor_ = kFrameHeaderBytes;
  for (uint32_t r = 0; r < setup_.rows; ++r) {
    StoreBE32(pictureStart + 0x170 + 4 * r, cursor_ - kFrameHeaderBytes);
    int16_t predictors[3] = {0, 0, 0};
    Bits out(row_.data());
    for (uint32_t c = 0; c < setup_.columns; ++c) {
      const uint32_t m = r * setup_.columns + c;
      int Q;
      int64_t e = 0;
      if (fallback) {
        if (a.fixed[m]) {
          Q = a.codedScale[m];
        } else {
          const double lim = std::trunc(static_cast<double>(a.codedBits[m]) * factor - 1.0);
          const uint32_t limit = lim > static_cast<double>(a.dcBits[m]) ? static_cast<uint32_t>(lim) : a.dcBits[m];
          Q = StepQScaleToFit(m, a.codedScale[m], limit);
        }
      } else {
        const double s = a.scale[m];
        const int64_t b = static_cast<int64_t>(a.targetBits[m]);
        const double la = a.logBits[m], sl = a.slope[m];
        if (fits_) {
          Q = static_cast<int>(s);
          e = b;
          consumed += b;
        } else {
          if (st.split && a.fixed[m]) {
            Q = NearestQScaleLevel(s);
          } else if (st.split && b > avg) {
            const int64_t d = static_cast<int64_t>(static_cast<double>(spent - consumed));
            const int64_t rH = std::max<int64_t>(st.rHigh, 1);
            double target;
            if (st.extra < st.cHigh) {
              const int64_t t = static_cast<int64_t>(static_cast<double>(d) + st.extra);
              target = static_cast<double>(t < 0 ? b - t / rH : b);
            } else {
              target = static_cast<double>(b) + (st.cHigh - st.extra) / static_cast<double>(rH);
            }
            Q = PickQScaleForBits(la, sl, target);
            --st.rHigh;
          } else if (st.split) {
            const int64_t d = static_cast<int64_t>(static_cast<double>(spent) - 1.004 * static_cast<double>(consumed));
            const int64_t rL = std::max<int64_t>(st.rLow, 1);
            const double target = st.extra <= st.cLow
                                      ? static_cast<double>(b - d / rL)
                                      : static_cast<double>(b) + (st.extra - st.cLow) / static_cast<double>(rL);
            Q = PickQScaleForBits(la, sl, target);
            --st.rLow;
          } else {
            const int64_t d = static_cast<int64_t>(static_cast<double>(spent) - 1.004 * static_cast<double>(consumed));
            if (d < 1) {
              Q = (d >= 0 || a.fixed[m]) ? NearestQScaleLevel(s)
                                         : PickQScaleForBits(la, sl, static_cast<double>(b) - 0.1 * static_cast<double>(d));
            } else if (a.fixed[m]) {
              Q = NearestQScaleLevel(s);
            } else {
              const double x = d < b / 2 ? static_cast<double>(b) - 0.1 * static_cast<double>(d) : 0.85 * static_cast<double>(b);
              if (x <= 0.0) {
                const int q0 = NearestQScaleLevel(s);
                const double D = (static_cast<double>(a.scaleCeiling[m]) - q0) * 0.5;
                Q = NearestQScaleLevel(D >= 4.0 ? q0 + 4.0 : q0 + D);
              } else {
                Q = PickQScaleForBits(la, sl, x);
                if (Q - s > 4.0) Q = NearestQScaleLevel(s + 4.0);
              }
            }
          }
          e = EstimateMBBits(m, Q);
          if (st.split && !a.fixed[m] && b > avg) st.cHigh += static_cast<double>(b - e);
          else if (st.split && !a.fixed[m]) st.cLow += static_cast<double>(e - b);
          consumed += b;
          spent += e;
        }
        // Room before coding, in bits: what the picture holds so far, this macroblock's
        // header and its expected bits must end before the end marker.
        if (!overflow &&
            8 * static_cast<uint64_t>(cursor_) + out.Count() + kMBHeaderBits + static_cast<uint64_t>(std::max<int64_t>(e, 0)) >
                8 * endBytes)
          overflow = true;
      }
      if (Q < 1) Q = 1;
      if (Q > 128) Q = 128;
      if (!overflow) {
        const uint32_t bits = EncodeMB(MB(m), Q, predictors, out);
        a.codedBits[m] = bits;
        if (!fallback && fits_) spent += bits;
      } else {
        const uint32_t est = fits_ ? EstimateMBBits(m, Q) : static_cast<uint32_t>(e);
        a.codedBits[m] = est;
        if (fits_) spent += est;
      }
      a.codedScale[m] = static_cast<uint16_t>(Q);
    }
    if (overflow || out.Count() == 0) continue;
    // A row is copied only when it ends before the end marker.
    const uint32_t bytes = out.Finish();
    if (cursor_ + static_cast<uint64_t>(bytes) > endBytes) {
      if (fallback) {
        cursor_ = kFrameHeaderBytes;
        return kErrEncodeBufferOverflow;
      }
      overflow = true;
      continue;
    }
    std::memcpy(pictureStart + cursor_, row_.data(), bytes);
    cursor_ += bytes;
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
