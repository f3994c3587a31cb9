// SSE2 twin of the controller's eight-level choice; the same costs, two lanes at a time.
#include <emmintrin.h>

#include "encoder/rate_control.h"

namespace enc {

uint32_t BestOfEightSse2(const uint16_t* bits, const double* squared, double lambda) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits));
  const __m128i lo = _mm_unpacklo_epi16(b, zero);  // bits 0..3 as i32
  const __m128i hi = _mm_unpackhi_epi16(b, zero);  // bits 4..7
  const __m128d l = _mm_set1_pd(lambda);
  // cost = bits x lambda + squared: one IEEE product and one sum per lane, no fusing.
  alignas(16) double cost[8];
  _mm_store_pd(cost + 0, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(lo), l), _mm_loadu_pd(squared + 0)));
  _mm_store_pd(cost + 2, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2))), l),
                                    _mm_loadu_pd(squared + 2)));
  _mm_store_pd(cost + 4, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(hi), l), _mm_loadu_pd(squared + 4)));
  _mm_store_pd(cost + 6, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2))), l),
                                    _mm_loadu_pd(squared + 6)));
  double best = RDOptController::kInitialBestCost;
  uint32_t chosen = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    chosen = cost[i] < best ? i : chosen;
    best = cost[i] < best ? cost[i] : best;
  }
  return chosen;
}

}  // namespace enc
