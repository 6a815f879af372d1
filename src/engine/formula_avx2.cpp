// The formula lanes on AVX2 (built with -mavx2, never with fused multiply-add).
#include "engine/formula_lanes_impl.h"

namespace {
// The vector unit that runFormulaLanes takes as V: four doubles a vector. A mask is itself a
// vector, each lane all ones or all zeros, so plain bitwise operations combine masks.
struct V256 {
    struct N {
        __m256d v;
    };
    using M = __m256d;
    static constexpr int W = 4;
    // The address must be a multiple of 32 bytes; group g starts at lane 4g, 32g bytes into its
    // row.
    static N load(const double* p) { return {_mm256_load_pd(p)}; }
    static void store(double* p, N a) { _mm256_store_pd(p, a.v); }
    static N k(double x) { return {_mm256_set1_pd(x)}; }
    // Flips only the sign bit, so 0 becomes -0, which 0 - a would not give.
    static N neg(N a) { return {_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))}; }
    static N abs(N a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }
    static N sqrt(N a) { return {_mm256_sqrt_pd(a.v)}; }
    // Ordered and quiet, like the compares below: a lane with a NaN is false, and a quiet NaN
    // raises no invalid flag here.
    static M gt(N a, N b) { return _mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ); }
    static M lt(N a, N b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ); }
    static M le(N a, N b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ); }
    static M eq(N a, N b) { return _mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ); }
    static M none() { return _mm256_setzero_pd(); }
    static M mor(M a, M b) { return _mm256_or_pd(a, b); }
    static M mand(M a, M b) { return _mm256_and_pd(a, b); }
    static M mandn(M a, M b) { return _mm256_andnot_pd(a, b); }   // b and not a
    static N blend(M m, N a, N b) { return {_mm256_blendv_pd(b.v, a.v, m)}; }   // m ? a : b
    // The root is taken in all lanes, then replaced by 0 where s is not above tiny. The step
    // passes a sum of squares, so no lane takes the root of a negative number.
    static N rootAbove(N s, double tiny) { return blend(gt(s, k(tiny)), sqrt(s), k(0)); }
    static unsigned bits(M a) { return static_cast<unsigned>(_mm256_movemask_pd(a)); }
};
inline V256::N operator+(V256::N a, V256::N b) { return {_mm256_add_pd(a.v, b.v)}; }
inline V256::N operator-(V256::N a, V256::N b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline V256::N operator*(V256::N a, V256::N b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline V256::N operator/(V256::N a, V256::N b) { return {_mm256_div_pd(a.v, b.v)}; }
}  // namespace

// Blocks of 4 steps on 4 groups (16 lanes) in complex mode and 2 groups (8 lanes) in hypercomplex
// mode.
void formulaLanesAvx2(FormulaLanes& s, const FormulaJob& job) { formulaKind<V256, 4, 2, 4>(s, job); }
