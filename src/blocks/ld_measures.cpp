#include "blocks/ld_measures.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <span>
#include <vector>

#include "blocks/near_log.h"
#include "blocks/pair_class_scan.h"
#include "blocks/pair_ld.h"

namespace qm {

namespace {

// Limits of |D'| that class a pair. They are single-precision constants, as
// the published thresholds were always held; their products with 100 are
// exact in double, so the stored 0.98 (slightly above 0.98) lets an upper
// limit of 98 miss strong LD while 99 reaches it.
constexpr float kStrongLower = 0.7f;          // lower limit a strong-LD pair must reach
constexpr float kStrongUpper = 0.98f;         // upper limit a strong-LD pair must reach
constexpr float kRecombinationUpper = 0.9f;   // upper limit below which a pair shows recombination

// True when both columns lie in the matrix and the weights cover its rows.
bool Reaches(const AlleleMatrix& working, const RowWeights& weights, uint32_t a, uint32_t b) {
  return a >= 1 && b >= 1 && a <= working.snpCount() && b <= working.snpCount() &&
         weights.size() >= working.haplotypeCount();
}

// Probabilities of the likelihood never reach 0 or pass 1: a cell that the
// signed D pushes below 1e-15 (or to a negative value) is held at 5e-16, so
// that its logarithm stays finite.
double Clamp_probability(double p) {
  if (p < 1e-15) return 5e-16;
  if (p > 1.0) return 1.0;
  return p;
}

// exp(x) for a log-likelihood x scaled by the largest one (x <= 0). Below
// -746 the exponential is under half the smallest subnormal double, so exp
// answers exactly 0 there; the call is saved, and most grid points of a
// large sample lie that far below the top.
double Scaled_exp(double x) {
  constexpr double kBelowSmallestDouble = -746.0;
  return x < kBelowSmallestDouble ? 0.0 : std::exp(x);
}

// The class the two limits give.
void Set_class(LdLimits& limits) {
  const double strongLower = 100.0 * static_cast<double>(kStrongLower);
  const double strongUpper = 100.0 * static_cast<double>(kStrongUpper);
  const double recombinationUpper = 100.0 * static_cast<double>(kRecombinationUpper);
  if (limits.lower >= strongLower && limits.upper >= strongUpper) {
    limits.pairClass = PairClass::kStrongLd;
  } else if (limits.upper < recombinationUpper) {
    limits.pairClass = PairClass::kRecombination;
  } else {
    limits.pairClass = PairClass::kNonInformative;
  }
}

// Reads the confidence limits of |D'| off its likelihood on the grid of
// D' = 0, 0.01, ..., 1. lnL(D) is the log-likelihood of a signed D. The grid
// point q carries the likelihood of D = +q 0.01 Dpos plus that of
// D = -q 0.01 Dneg, since the data say nothing about the sign when |D'| is
// the question. Everything runs in double and in log space, scaled by the
// largest value, so that no sample size underflows or overflows the
// likelihood; the multinomial coefficient is a common factor and drops out.
template <typename LogLikelihood>
LdLimits Limits_whole_grid(float dPos, float dNeg, LogLikelihood lnL) {
  constexpr int kGridSteps = 100;
  std::array<double, kGridSteps + 1> lnPos{};
  std::array<double, kGridSteps + 1> lnNeg{};
  const double lnZero = lnL(0.0);
  double top = lnZero;
  for (int q = 1; q <= kGridSteps; ++q) {
    // q * 0.01 is a double step, so D itself is formed in double.
    lnPos[q] = lnL(q * 0.01 * dPos);
    lnNeg[q] = lnL(-(q * 0.01 * dNeg));
    if (lnPos[q] > top) top = lnPos[q];
    if (lnNeg[q] > top) top = lnNeg[q];
  }

  std::array<double, kGridSteps + 1> mass{};
  mass[0] = Scaled_exp(lnZero - top);
  double total = mass[0];
  for (int q = 1; q <= kGridSteps; ++q) {
    mass[q] = Scaled_exp(lnPos[q] - top) + Scaled_exp(lnNeg[q] - top);
    total += mass[q];
  }

  LdLimits limits;
  // A likelihood that cannot be normalised (no weight at all) says nothing
  // about the pair.
  if (!(total > 0.0)) return limits;

  // Lower limit: the last grid point before 5% of the mass is passed; upper
  // limit: the point at which 95% is passed. Both are strict passes of the
  // cumulative share.
  double cumulative = 0.0;
  for (int q = 0; q <= kGridSteps; ++q) {
    cumulative += mass[q] / total;
    if (limits.lower == 200 && cumulative > 0.05) limits.lower = q == 0 ? 0 : static_cast<uint32_t>(q - 1);
    if (cumulative > 0.95) {
      limits.upper = static_cast<uint32_t>(q);
      break;
    }
  }

  Set_class(limits);
  return limits;
}

// The weight a proof's margin grows with: the sum of the cell weights, or
// -1 when one is negative or not finite (no proof is tried then).
template <size_t kCells>
double Cell_weight_sum(const std::array<float, kCells>& count) {
  double sum = 0.0;
  for (const float c : count) {
    if (!(c >= 0.0f) || !std::isfinite(c)) return -1.0;
    sum += static_cast<double>(c);
  }
  return sum;
}

// True for a value in 0..1 (not NaN).
bool Is_frequency(double p) { return p >= 0.0 && p <= 1.0; }

// Room added to a probability bound for the roundings of the four
// subtractions that form the probabilities (operands at most 2 in size, so
// each rounding is below 5e-16).
constexpr double kProbabilitySlack = 1e-14;

// What both models hold: the cell or class weights, the allele-1
// frequencies, the weights' sum and whether the proof's bound applies.
template <typename Model, size_t kCells>
void Set_weights(Model& model, const std::array<float, kCells>& count, float pA1, float pB1) {
  model.count = count;
  model.a1 = pA1;
  model.b1 = pB1;
  model.weightSum = Cell_weight_sum(count);
  model.provable = model.weightSum >= 0.0 && Is_frequency(model.a1) && Is_frequency(model.b1);
}

// The likelihood of a signed D from haplotype rows: the four cell weights
// and the allele-1 frequencies at a and b.
struct HaplotypeModel {
  std::array<float, 4> count{};
  double a1 = 0.0;
  double b1 = 0.0;
  double weightSum = 0.0;  // sum of the cell weights
  bool provable = false;   // weights and frequencies fit the proof's bound

  static HaplotypeModel Of(const std::array<float, 4>& count, float pA1, float pB1) {
    HaplotypeModel model;
    Set_weights(model, count, pA1, pB1);
    return model;
  }

  template <typename Log>
  double lnL(double d, Log log) const {
    std::array<double, 4> p{};
    p[0] = a1 * b1 + d;
    p[1] = a1 - p[0];
    p[2] = b1 - p[0];
    p[3] = 1.0 - p[0] - p[1] - p[2];
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
      p[k] = Clamp_probability(p[k]);
      // An empty cell at an (almost) impossible haplotype contributes nothing.
      if (p[k] < 1e-15 && count[k] < 1e-15) continue;
      sum += static_cast<double>(count[k]) * log(p[k]);
    }
    return sum;
  }

  // lnL with Near_log in place of the library's logarithm.
  double nearLnL(double d, const NearLogTable& table) const {
    return lnL(d, [&table](double x) { return Near_log(table, x); });
  }

  // At least nearLnL(d) for every d of dLow..dHigh, less rounding. p11 and
  // p22 grow with d and p12 and p21 shrink, so each is at most its value at
  // one end; the clamp and the logarithm keep that order.
  double upperBound(double dLow, double dHigh, const NearLogTable& table) const {
    const double low11 = a1 * b1 + dLow;
    const double high11 = a1 * b1 + dHigh;
    const std::array<double, 4> p{
        Clamp_probability(high11 + kProbabilitySlack),
        Clamp_probability(a1 - low11 + kProbabilitySlack),
        Clamp_probability(b1 - low11 + kProbabilitySlack),
        Clamp_probability(1.0 - high11 - (a1 - high11) - (b1 - high11) + kProbabilitySlack),
    };
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
      if (count[k] > 0) sum += static_cast<double>(count[k]) * Near_log(table, p[k]);
    }
    return sum;
  }
};

// The likelihood of a signed D from genotypes: the nine genotype-class
// weights and the allele-1 frequencies at a and b.
struct GenotypeModel {
  std::array<float, 9> count{};
  double a1 = 0.0;
  double b1 = 0.0;
  double weightSum = 0.0;  // sum of the class weights
  bool provable = false;   // weights and frequencies fit the proof's bound

  // The class weights gathered by haplotype: ln of a class probability is,
  // up to rounding, ln 2 (for the classes of two different haplotypes) plus
  // the logs of its two haplotypes' probabilities; only the double
  // heterozygote, a sum of two products, keeps its own logarithm.
  double on11 = 0.0, on21 = 0.0, on12 = 0.0, on22 = 0.0;  // weight on ln p11, ln p21, ...
  double onDouble = 0.0;                                   // weight of the double heterozygote
  double onLn2 = 0.0;                                      // weight on ln 2

  static GenotypeModel Of(const std::array<float, 9>& count, float pA1, float pB1) {
    GenotypeModel model;
    Set_weights(model, count, pA1, pB1);
    std::array<double, 9> c{};
    for (int g = 0; g < 9; ++g) c[g] = count[g] > 0 ? static_cast<double>(count[g]) : 0.0;
    model.on11 = 2 * c[0] + c[1] + c[3];
    model.on21 = c[1] + 2 * c[2] + c[5];
    model.on12 = c[3] + 2 * c[6] + c[7];
    model.on22 = c[5] + c[7] + 2 * c[8];
    model.onDouble = c[4];
    model.onLn2 = c[1] + c[3] + c[5] + c[7];
    return model;
  }

  // The clamped haplotype probabilities p11, p21, p12, p22 at a signed D.
  std::array<double, 4> probabilities(double d) const {
    // The haplotype A2B1 is formed before A1B2, and both before A2B2, each
    // from the unclamped values; the clamp comes after all four.
    const double rawP11 = a1 * b1 + d;
    const double rawP21 = b1 - rawP11;
    const double rawP12 = a1 - rawP11;
    const double rawP22 = 1.0 - rawP11 - rawP21 - rawP12;
    return {Clamp_probability(rawP11), Clamp_probability(rawP21), Clamp_probability(rawP12),
            Clamp_probability(rawP22)};
  }

  template <typename Log>
  double lnL(double d, Log log) const {
    const auto [p11, p21, p12, p22] = probabilities(d);
    const std::array<double, 9> classP{
        p11 * p11,
        2 * p11 * p21,
        p21 * p21,
        2 * p11 * p12,
        2 * p11 * p22 + 2 * p12 * p21,
        2 * p21 * p22,
        p12 * p12,
        2 * p12 * p22,
        p22 * p22,
    };
    double sum = 0.0;
    for (int g = 0; g < 9; ++g) {
      if (count[g] > 0) sum += static_cast<double>(count[g]) * log(classP[g]);
    }
    return sum;
  }

  // lnL from the haplotype probabilities p11, p21, p12, p22 through the
  // weights gathered by haplotype: five Near_log calls for nine.
  double nearLnL(const std::array<double, 4>& p, const NearLogTable& table) const {
    constexpr double kLn2 = 0.6931471805599453094;
    const auto [p11, p21, p12, p22] = p;
    double sum = on11 * Near_log(table, p11) + on21 * Near_log(table, p21) +
                 on12 * Near_log(table, p12) + on22 * Near_log(table, p22) + onLn2 * kLn2;
    if (onDouble > 0) sum += onDouble * Near_log(table, 2 * p11 * p22 + 2 * p12 * p21);
    return sum;
  }
  double nearLnL(double d, const NearLogTable& table) const { return nearLnL(probabilities(d), table); }

  // At least nearLnL(d) for every d of dLow..dHigh, less rounding: each
  // haplotype probability at most its value at the end where it is largest
  // (p11 and p22 grow with d, p12 and p21 shrink), and every term grows with
  // them.
  double upperBound(double dLow, double dHigh, const NearLogTable& table) const {
    const double low11 = a1 * b1 + dLow;
    const double high11 = a1 * b1 + dHigh;
    return nearLnL({Clamp_probability(high11 + kProbabilitySlack),
                    Clamp_probability(b1 - low11 + kProbabilitySlack),
                    Clamp_probability(a1 - low11 + kProbabilitySlack),
                    Clamp_probability(1.0 - high11 - (b1 - high11) - (a1 - high11) + kProbabilitySlack)},
                   table);
  }
};

// The library's logarithm, for the whole grid.
struct LibraryLog {
  double operator()(double x) const { return std::log(x); }
};

// Spacing of the grid points evaluated first, and how far below the top (in
// log units) a bound must lie for the points between two of them to be left out.
constexpr int kStride = 10;
constexpr double kFarBelow = 50.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The limits of Limits_whole_grid, read off log-likelihoods taken with
// Near_log (model.nearLnL). Every step after the log-likelihoods is the whole
// grid's, so each value here differs from its twin there by a bounded amount,
// which grows with the weight in the cells (model.weightSum; a term is at
// most 72 in log units a unit of weight, as no probability is below
// 2.5e-31). A cumulative share that lies farther than that bound from 0.05
// and from 0.95 falls on the same side of both in the whole grid, so limits
// read where every share does are the whole grid's. Returns false, leaving
// limits alone, when some share lies too close to a threshold to tell (the
// caller then takes the whole grid).
//
// The bound: each logarithm differs by kNearLogError, and a class
// probability's logarithm taken as the sum of its haplotypes' logarithms (and
// ln 2) by three of those plus two roundings of the product; each count x log
// and each sum differs by rounding (1.2e-16 relative, some 20 steps over terms
// of at most 72 per unit of weight). So each lnL differs by E <= 3e-12 x
// weight; lnL - top by 2E, each exponential and each mass then by a relative
// 2E plus a few roundings (masses of scaled values below -746 are zero in one
// and below 1e-323 in the other, against a total of at least 1); the total
// and each cumulative share by twice that plus 101 roundings. The margin
// taken is 1e-9 per unit of weight, some eighty times that.
//
// Points between two evaluated ones are left out (mass 0) when a bound on
// lnL over their stretch of D lies kFarBelow under the top found so far:
// their masses are then below e^-kFarBelow each, and their sum, leftOut,
// widens the margin.
template <typename Model>
bool Limits_proved(float dPos, float dNeg, const Model& model, LdLimits& limits) {
  constexpr int kGridSteps = 100;
  const NearLogTable& table = Near_log_table();
  // lnL on the grid, side 0 at D = +q 0.01 Dpos and side 1 at D = -q 0.01 Dneg.
  std::array<std::array<double, kGridSteps + 1>, 2> ln{};
  auto dOf = [&](int side, int q) { return side == 0 ? q * 0.01 * dPos : -(q * 0.01 * dNeg); };
  const double lnZero = model.nearLnL(0.0, table);
  double top = lnZero;
  auto evaluate = [&](int side, int q) {
    ln[side][q] = model.nearLnL(dOf(side, q), table);
    if (ln[side][q] > top) top = ln[side][q];
  };
  for (int side = 0; side < 2; ++side) {
    for (int q = kStride; q <= kGridSteps; q += kStride) evaluate(side, q);
  }
  if (!std::isfinite(top)) return false;
  // The bound allows for the distance between Near_log values and exact ones
  // as the margin does.
  const double boundSlack = 1e-10 * (model.weightSum + 1.0);
  double leftOut = 0.0;  // bound on the summed masses left out
  for (int side = 0; side < 2; ++side) {
    for (int q = 0; q < kGridSteps; q += kStride) {
      const double dA = q == 0 ? 0.0 : dOf(side, q);
      const double dB = dOf(side, q + kStride);
      const double bound = model.upperBound(dA < dB ? dA : dB, dA < dB ? dB : dA, table) + boundSlack;
      if (bound < top - kFarBelow) {
        for (int k = q + 1; k < q + kStride; ++k) ln[side][k] = -kInfinity;
        leftOut += (kStride - 1) * std::exp(bound - top);
      } else {
        for (int k = q + 1; k < q + kStride; ++k) evaluate(side, k);
      }
    }
  }
  const std::array<double, kGridSteps + 1>& lnPos = ln[0];
  const std::array<double, kGridSteps + 1>& lnNeg = ln[1];

  std::array<double, kGridSteps + 1> mass{};
  mass[0] = Scaled_exp(lnZero - top);
  double total = mass[0];
  for (int q = 1; q <= kGridSteps; ++q) {
    mass[q] = Scaled_exp(lnPos[q] - top) + Scaled_exp(lnNeg[q] - top);
    total += mass[q];
  }
  if (!(total >= 1.0)) return false;

  // Masses left out move the total and each share by at most their sum.
  const double margin = 1e-9 * (model.weightSum + 1.0) + 4.0 * leftOut;
  LdLimits found;
  double cumulative = 0.0;
  for (int q = 0; q <= kGridSteps; ++q) {
    cumulative += mass[q] / total;
    if (found.lower == 200) {
      if (std::fabs(cumulative - 0.05) <= margin) return false;
      if (cumulative > 0.05) found.lower = q == 0 ? 0 : static_cast<uint32_t>(q - 1);
    }
    if (std::fabs(cumulative - 0.95) <= margin) return false;
    if (cumulative > 0.95) {
      found.upper = static_cast<uint32_t>(q);
      break;
    }
  }
  Set_class(found);
  limits = found;
  return true;
}

// The confidence limits of a pair from its likelihood model: proved from
// Near_log values when the model allows it and the proof holds, else from the
// whole grid with the library's logarithm. Both give the same limits.
template <typename Model>
LdLimits Limits_from_grid(float dPos, float dNeg, const Model& model) {
  LdLimits limits;
  if (model.provable && std::isfinite(dPos) && std::isfinite(dNeg) &&
      Limits_proved(dPos, dNeg, model, limits)) {
    return limits;
  }
  return Limits_whole_grid(dPos, dNeg, [&](double d) { return model.lnL(d, LibraryLog{}); });
}

// The grid points the class thresholds fall on: the limits are whole
// hundredths, so a limit reaches a threshold exactly when it reaches the
// threshold's ceiling.
ClassCuts Class_cuts() {
  ClassCuts cuts;
  cuts.strongLower = static_cast<int>(std::ceil(100.0 * static_cast<double>(kStrongLower)));
  cuts.strongUpper = static_cast<int>(std::ceil(100.0 * static_cast<double>(kStrongUpper)));
  cuts.recombinationUpper = static_cast<int>(std::ceil(100.0 * static_cast<double>(kRecombinationUpper)));
  return cuts;
}

// The class of a pair from its likelihood model: read from a few grid
// points when they settle it (Class_scanned), else from the limits. Both
// give the class of the whole grid.
template <typename Model>
PairClass Class_from_grid(float dPos, float dNeg, const Model& model) {
  static const ClassCuts cuts = Class_cuts();
  PairClass pairClass = PairClass::kNonInformative;
  if (Class_scanned(dPos, dNeg, model, cuts, pairClass)) return pairClass;
  return Limits_from_grid(dPos, dNeg, model).pairClass;
}

// Bit masks over a packed word: bit 2k (the low bit of cell k) set in every
// cell, and in every even cell only (the first row of an individual).
constexpr uint64_t kCellLowBits = 0x5555555555555555ull;
constexpr uint64_t kEvenCellLowBits = 0x1111111111111111ull;

// Low bit of every cell holding allele 2 (code 2 = binary 10).
inline uint64_t Allele2_cells(uint64_t word) { return (word >> 1) & ~word & kCellLowBits; }
// Low bit of every typed cell (any code but 0).
inline uint64_t Typed_cells(uint64_t word) { return (word | (word >> 1)) & kCellLowBits; }

// The words of a column that hold rows 0..m-1, the bits past row m-1 cleared,
// so that nothing a writer left there is counted.
class RowWords {
 public:
  RowWords(const AlleleMatrix& working, uint32_t column)
      : words_(working.columnWords(column)),
        count_((working.haplotypeCount() + kCellsPerWord - 1) / kCellsPerWord),
        tail_(working.haplotypeCount() % kCellsPerWord == 0
                  ? ~uint64_t{0}
                  : (uint64_t{1} << (2u * (working.haplotypeCount() % kCellsPerWord))) - 1u) {}
  uint32_t count() const { return count_; }
  uint64_t operator[](uint32_t w) const { return w + 1 == count_ ? words_[w] & tail_ : words_[w]; }

 private:
  std::span<const uint64_t> words_;
  uint32_t count_;
  uint64_t tail_;
};

// The four cell weights of Haplotype_weights for unit weights: population
// counts of allele-2 cells; rows past the last are 0 (not allele 2), so the
// A1B1 cell is what the other three leave of the m rows.
// The A2B2, A2B1 and A1B2 counts of `count` packed words of two columns,
// added to c22, c21 and c12; built once for each processor kind below.
[[gnu::always_inline]] inline void Count_allele2_cells(const uint64_t* wordsA, const uint64_t* wordsB,
                                                       uint32_t count, uint32_t& c12, uint32_t& c21,
                                                       uint32_t& c22) {
  // Plain local counters, so that a build for wide registers can count
  // several words at once.
  uint64_t both = 0, onlyA = 0, onlyB = 0;
  for (uint32_t w = 0; w < count; ++w) {
    const uint64_t x = Allele2_cells(wordsA[w]);
    const uint64_t y = Allele2_cells(wordsB[w]);
    both += static_cast<uint64_t>(std::popcount(x & y));
    onlyA += static_cast<uint64_t>(std::popcount(x & ~y));
    onlyB += static_cast<uint64_t>(std::popcount(~x & y));
  }
  c22 += static_cast<uint32_t>(both);
  c21 += static_cast<uint32_t>(onlyA);
  c12 += static_cast<uint32_t>(onlyB);
}

QM_WITH_POPCNT void Count_allele2_cells_plain(const uint64_t* wordsA, const uint64_t* wordsB,
                                              uint32_t count, uint32_t& c12, uint32_t& c21,
                                              uint32_t& c22) {
  Count_allele2_cells(wordsA, wordsB, count, c12, c21, c22);
}

#if QM_HAS_WIDE_POPCNT
QM_WITH_WIDE_POPCNT void Count_allele2_cells_wide(const uint64_t* wordsA, const uint64_t* wordsB,
                                                  uint32_t count, uint32_t& c12, uint32_t& c21,
                                                  uint32_t& c22) {
  Count_allele2_cells(wordsA, wordsB, count, c12, c21, c22);
}
#endif

QM_WITH_POPCNT std::array<float, 4> Haplotype_counts(const AlleleMatrix& working, uint32_t a, uint32_t b) {
  const RowWords wordsA(working, a);
  const RowWords wordsB(working, b);
  const uint32_t words = wordsA.count();
  uint32_t c12 = 0, c21 = 0, c22 = 0;
  if (words > 0) {
    // Every word but the last as it is held, eight at a step where the
    // processor counts eight words at once; the last with the cells past the
    // last row cleared. The counts are whole numbers, the same either way.
#if QM_HAS_WIDE_POPCNT
    const auto count = Wide_popcount_runs() ? Count_allele2_cells_wide : Count_allele2_cells_plain;
#else
    const auto count = Count_allele2_cells_plain;
#endif
    count(working.columnWords(a).data(), working.columnWords(b).data(), words - 1, c12, c21, c22);
    const uint64_t lastA = wordsA[words - 1];
    const uint64_t lastB = wordsB[words - 1];
    Count_allele2_cells_plain(&lastA, &lastB, 1, c12, c21, c22);
  }
  const uint32_t c11 = working.haplotypeCount() - c12 - c21 - c22;
  return {static_cast<float>(c11), static_cast<float>(c12), static_cast<float>(c21),
          static_cast<float>(c22)};
}

// Weights of the four two-SNP haplotypes of columns a and b, cell
// 2 (allele at a is 2) + (allele at b is 2); any code other than 2 (1, 3 or
// missing 0) counts as the first allele. Rows are added in order, a column's
// packed word at a time.
std::array<float, 4> Haplotype_weights(const AlleleMatrix& working, const RowWeights& weights,
                                       uint32_t a, uint32_t b) {
  return Haplotype_cell_weights(working, weights,
                                Unit_weights(weights, working.haplotypeCount()), a, b);
}

// The float sum of the weights of rows 0..m-1 in row order (m <= weights.size());
// unit says Unit_weights(weights, m).
float Total_weight(const RowWeights& weights, uint32_t m, bool unit) {
  if (unit) return static_cast<float>(m);
  return WeightSum(std::span<const float>(weights.data(), m));
}
float Total_weight(const RowWeights& weights, uint32_t m) {
  return Total_weight(weights, m, Unit_weights(weights, m));
}

// The genotype-class weights and allele weights of Limits_LD_geno.
struct GenotypeCounts {
  std::array<float, 9> classWeight{};  // class (copies of 2 at a) + 3 (copies at b)
  float typedA = 0.0f;                 // weight of rows typed at a
  float firstA = 0.0f;                 // ... of those not carrying allele 2 at a
  float typedB = 0.0f;
  float firstB = 0.0f;
};

// The population counts behind Genotype_counts over `count` packed words of
// two columns (cells past the last row 0).
struct GenotypeTallies {
  std::array<uint32_t, 9> classCount{};  // class (copies of 2 at a) + 3 (copies at b)
  uint32_t typedA = 0, firstA = 0, typedB = 0, firstB = 0;
};

// The first row of individual i is the even cell 2i of a word, its second
// row the odd cell beside it. One loop of plain counters, so that a build for
// wide registers can count several words at once.
[[gnu::always_inline]] inline void Tally_words(const uint64_t* wordsA, const uint64_t* wordsB,
                                               uint32_t count, GenotypeTallies& tallies) {
  uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0, c7 = 0, c8 = 0;
  uint32_t typedA = 0, firstA = 0, typedB = 0, firstB = 0;
  for (uint32_t w = 0; w < count; ++w) {
    const uint64_t x = wordsA[w];
    const uint64_t y = wordsB[w];
    const uint64_t twoA = Allele2_cells(x);
    const uint64_t twoB = Allele2_cells(y);
    const uint64_t typA = Typed_cells(x);
    const uint64_t typB = Typed_cells(y);
    typedA += static_cast<uint32_t>(std::popcount(typA));
    firstA += static_cast<uint32_t>(std::popcount(typA & ~twoA));
    typedB += static_cast<uint32_t>(std::popcount(typB));
    firstB += static_cast<uint32_t>(std::popcount(typB & ~twoB));

    // Individuals whose first row is typed at both SNPs, and the copies of
    // allele 2 each carries at a and at b, as one bit per individual.
    const uint64_t used = typA & typB & kEvenCellLowBits;
    const uint64_t firstTwoA = twoA & kEvenCellLowBits, secondTwoA = (twoA >> 2) & kEvenCellLowBits;
    const uint64_t firstTwoB = twoB & kEvenCellLowBits, secondTwoB = (twoB >> 2) & kEvenCellLowBits;
    const uint64_t noneA = ~(firstTwoA | secondTwoA), oneA = firstTwoA ^ secondTwoA,
                   twoCopiesA = firstTwoA & secondTwoA;
    const uint64_t noneB = used & ~(firstTwoB | secondTwoB), oneB = used & (firstTwoB ^ secondTwoB),
                   twoCopiesB = used & firstTwoB & secondTwoB;
    c0 += static_cast<uint32_t>(std::popcount(noneB & noneA));
    c1 += static_cast<uint32_t>(std::popcount(noneB & oneA));
    c2 += static_cast<uint32_t>(std::popcount(noneB & twoCopiesA));
    c3 += static_cast<uint32_t>(std::popcount(oneB & noneA));
    c4 += static_cast<uint32_t>(std::popcount(oneB & oneA));
    c5 += static_cast<uint32_t>(std::popcount(oneB & twoCopiesA));
    c6 += static_cast<uint32_t>(std::popcount(twoCopiesB & noneA));
    c7 += static_cast<uint32_t>(std::popcount(twoCopiesB & oneA));
    c8 += static_cast<uint32_t>(std::popcount(twoCopiesB & twoCopiesA));
  }
  const std::array<uint32_t, 9> found{c0, c1, c2, c3, c4, c5, c6, c7, c8};
  for (uint32_t g = 0; g < 9; ++g) tallies.classCount[g] += found[g];
  tallies.typedA += typedA;
  tallies.firstA += firstA;
  tallies.typedB += typedB;
  tallies.firstB += firstB;
}

QM_WITH_POPCNT void Tally_words_plain(const uint64_t* wordsA, const uint64_t* wordsB,
                                      uint32_t count, GenotypeTallies& tallies) {
  Tally_words(wordsA, wordsB, count, tallies);
}

#if QM_HAS_WIDE_POPCNT
QM_WITH_WIDE_POPCNT void Tally_words_wide(const uint64_t* wordsA, const uint64_t* wordsB,
                                          uint32_t count, GenotypeTallies& tallies) {
  Tally_words(wordsA, wordsB, count, tallies);
}
#endif

// Limits_LD_geno's sums for unit weights, from population counts (0, that
// is not allele 2, past the last row).
GenotypeCounts Genotype_counts(const AlleleMatrix& working, uint32_t a, uint32_t b) {
  const RowWords wordsA(working, a);
  const RowWords wordsB(working, b);
  const uint32_t words = wordsA.count();
  GenotypeTallies tallies;
  if (words > 0) {
    // Every word but the last as it is held; the last with the cells past the
    // last row cleared.
    const uint64_t* heldA = working.columnWords(a).data();
    const uint64_t* heldB = working.columnWords(b).data();
#if QM_HAS_WIDE_POPCNT
    const auto tally = Wide_popcount_runs() ? Tally_words_wide : Tally_words_plain;
#else
    const auto tally = Tally_words_plain;
#endif
    tally(heldA, heldB, words - 1, tallies);
    const uint64_t lastA = wordsA[words - 1];
    const uint64_t lastB = wordsB[words - 1];
    Tally_words_plain(&lastA, &lastB, 1, tallies);
  }
  GenotypeCounts counts;
  for (uint32_t g = 0; g < 9; ++g) counts.classWeight[g] = static_cast<float>(tallies.classCount[g]);
  counts.typedA = static_cast<float>(tallies.typedA);
  counts.firstA = static_cast<float>(tallies.firstA);
  counts.typedB = static_cast<float>(tallies.typedB);
  counts.firstB = static_cast<float>(tallies.firstB);
  return counts;
}

// Limits_LD_geno's sums for any weights, in the defined row order.
// unit says Unit_weights(weights, m).
GenotypeCounts Genotype_weights(const AlleleMatrix& working, const RowWeights& weights,
                                bool unit, uint32_t a, uint32_t b) {
  const uint32_t m = working.haplotypeCount();
  if (unit) return Genotype_counts(working, a, b);
  const std::span<const uint64_t> wordsA = working.columnWords(a);
  const std::span<const uint64_t> wordsB = working.columnWords(b);
  GenotypeCounts counts;

  // Genotype classes g = (copies of allele 2 at a) + 3 (copies at b), counted
  // over individuals whose first row is typed at both SNPs.
  for (uint32_t row = 0; row < m; row += 2) {
    const uint8_t firstA = Column_cell(wordsA, row);
    const uint8_t firstB = Column_cell(wordsB, row);
    if (firstA == kMissingAllele || firstB == kMissingAllele) continue;
    uint32_t atA = firstA == kAllele2 ? 1u : 0u;
    uint32_t atB = firstB == kAllele2 ? 1u : 0u;
    // With an odd row count the last individual has a single row.
    if (row + 1 < m) {
      atA += Column_cell(wordsA, row + 1) == kAllele2 ? 1u : 0u;
      atB += Column_cell(wordsB, row + 1) == kAllele2 ? 1u : 0u;
    }
    counts.classWeight[atA + 3u * atB] += weights[row];
  }

  // Allele frequencies come from every typed row, not only the individuals used.
  for (uint32_t r = 0; r < m; ++r) {
    const uint8_t codeA = Column_cell(wordsA, r);
    const uint8_t codeB = Column_cell(wordsB, r);
    if (codeA != kMissingAllele) {
      counts.typedA += weights[r];
      if (codeA != kAllele2) counts.firstA += weights[r];
    }
    if (codeB != kMissingAllele) {
      counts.typedB += weights[r];
      if (codeB != kAllele2) counts.firstB += weights[r];
    }
  }
  return counts;
}

}  // namespace

std::array<float, 4> Haplotype_cell_weights(const AlleleMatrix& working,
                                            std::span<const float> weights, bool unitWeights,
                                            uint32_t a, uint32_t b) {
  if (unitWeights) return Haplotype_counts(working, a, b);
  std::array<float, 4> cellWeight{0.0f, 0.0f, 0.0f, 0.0f};
  const std::span<const uint64_t> wordsA = working.columnWords(a);
  const std::span<const uint64_t> wordsB = working.columnWords(b);
  const uint32_t m = working.haplotypeCount();
  for (uint32_t w = 0, row = 0; row < m; ++w) {
    uint64_t x = wordsA[w];
    uint64_t y = wordsB[w];
    for (uint32_t k = 0; k < kCellsPerWord && row < m; ++k, ++row, x >>= 2, y >>= 2) {
      const uint32_t cell = 2u * ((x & 3u) == kAllele2 ? 1u : 0u) + ((y & 3u) == kAllele2 ? 1u : 0u);
      cellWeight[cell] += weights[row];
    }
  }
  return cellWeight;
}

float Count_D(const AlleleMatrix& working, const RowWeights& weights, uint32_t a, uint32_t b,
              StageObserver& io) {
  const uint32_t m = working.haplotypeCount();
  const float total = m <= weights.size() ? Total_weight(weights, m) : 0.0f;
  if (total < 0.0001 || !Reaches(working, weights, a, b)) {
    io.transcript("wrong in Count_D!\n", true);
    return 0.0f;
  }
  // Single precision throughout: D, each bound product and the ratio are
  // floats; a bound below 0.0001 means a SNP is (nearly) monomorphic, and
  // |D'| is then 0.
  return Pair_ld_from_cells(Haplotype_weights(working, weights, a, b), total).dprime;
}

LdLimits Limits_LD_hap(uint32_t a, uint32_t b, const AlleleMatrix& working,
                       const RowWeights& weights) {
  return Limits_LD_hap(a, b, working, weights, Unit_weights(weights, working.haplotypeCount()));
}

namespace {

// The limits of Limits_LD_hap,
// with the class alone (Class_from_grid) when kClassOnly, the limits then
// left unset.
template <bool kClassOnly>
LdLimits Haplotype_limits(uint32_t a, uint32_t b, const AlleleMatrix& working, const RowWeights& weights,
                          bool unitWeights) {
  if (!Reaches(working, weights, a, b)) return LdLimits{};
  const uint32_t m = working.haplotypeCount();
  const std::array<float, 4> count = Haplotype_cell_weights(working, weights, unitWeights, a, b);
  const float total = Total_weight(weights, m, unitWeights);

  std::array<float, 4> f{};
  for (int k = 0; k < 4; ++k) f[k] = count[k] / total;
  const float pA1 = f[0] + f[1];
  const float pB1 = f[0] + f[2];
  const float posLeft = (f[0] + f[1]) * (f[1] + f[3]);
  const float posRight = (f[0] + f[2]) * (f[2] + f[3]);
  const float negLeft = (f[0] + f[1]) * (f[0] + f[2]);
  const float negRight = (f[1] + f[3]) * (f[2] + f[3]);
  const float dPos = posLeft < posRight ? posLeft : posRight;
  const float dNeg = negLeft < negRight ? negLeft : negRight;

  if constexpr (kClassOnly) {
    LdLimits limits;
    limits.pairClass = Class_from_grid(dPos, dNeg, HaplotypeModel::Of(count, pA1, pB1));
    return limits;
  }
  return Limits_from_grid(dPos, dNeg, HaplotypeModel::Of(count, pA1, pB1));
}

}  // namespace

LdLimits Limits_LD_hap(uint32_t a, uint32_t b, const AlleleMatrix& working,
                       const RowWeights& weights, bool unitWeights) {
  return Haplotype_limits<false>(a, b, working, weights, unitWeights);
}

LdLimits Limits_LD_geno(uint32_t a, uint32_t b, const AlleleMatrix& working,
                        const RowWeights& weights) {
  return Limits_LD_geno(a, b, working, weights, Unit_weights(weights, working.haplotypeCount()));
}

namespace {

// The limits of Limits_LD_geno,
// with the class alone (Class_from_grid) when kClassOnly, the limits then
// left unset.
template <bool kClassOnly>
LdLimits Genotype_limits(uint32_t a, uint32_t b, const AlleleMatrix& working, const RowWeights& weights,
                         bool unitWeights) {
  if (!Reaches(working, weights, a, b)) return LdLimits{};
  const GenotypeCounts counts = Genotype_weights(working, weights, unitWeights, a, b);
  const std::array<float, 9>& count = counts.classWeight;
  const float pA1 = counts.firstA / counts.typedA;
  const float pA2 = 1 - pA1;
  const float pB1 = counts.firstB / counts.typedB;
  const float pB2 = 1 - pB1;
  const float posLeft = pA1 * pB2;
  const float posRight = pB1 * pA2;
  const float negLeft = pA1 * pB1;
  const float negRight = pA2 * pB2;
  const float dPos = posLeft < posRight ? posLeft : posRight;
  const float dNeg = negLeft < negRight ? negLeft : negRight;

  if constexpr (kClassOnly) {
    LdLimits limits;
    limits.pairClass = Class_from_grid(dPos, dNeg, GenotypeModel::Of(count, pA1, pB1));
    return limits;
  }
  return Limits_from_grid(dPos, dNeg, GenotypeModel::Of(count, pA1, pB1));
}

}  // namespace

LdLimits Limits_LD_geno(uint32_t a, uint32_t b, const AlleleMatrix& working,
                        const RowWeights& weights, bool unitWeights) {
  return Genotype_limits<false>(a, b, working, weights, unitWeights);
}

PairClass Classify_LD_hap(uint32_t a, uint32_t b, const AlleleMatrix& working,
                          const RowWeights& weights) {
  return Classify_LD_hap(a, b, working, weights, Unit_weights(weights, working.haplotypeCount()));
}

PairClass Classify_LD_geno(uint32_t a, uint32_t b, const AlleleMatrix& working,
                           const RowWeights& weights) {
  return Classify_LD_geno(a, b, working, weights, Unit_weights(weights, working.haplotypeCount()));
}

PairClass Classify_LD_hap(uint32_t a, uint32_t b, const AlleleMatrix& working,
                          const RowWeights& weights, bool unitWeights) {
  return Haplotype_limits<true>(a, b, working, weights, unitWeights).pairClass;
}

PairClass Classify_LD_geno(uint32_t a, uint32_t b, const AlleleMatrix& working,
                           const RowWeights& weights, bool unitWeights) {
  return Genotype_limits<true>(a, b, working, weights, unitWeights).pairClass;
}

}  // namespace qm
