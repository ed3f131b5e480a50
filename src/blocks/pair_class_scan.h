// The confidence-limit class of a pair read from a few points of the
// likelihood grid of |D'|: the class asks only whether three cumulative
// shares of the grid lie above or below 5% and 95%, and most pairs settle
// those from the grid's tenth points and bounds on the stretches between
// them, without the limits themselves.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "blocks/ld_measures.h"
#include "blocks/near_log.h"

namespace qm {

// The grid points (hundredths of |D'|) whose cumulative shares decide the
// class: the lower limit reaches strongLower exactly when the share up to
// strongLower is at most 5% (the lower limit is the point before the share
// first passes 5%); the upper limit reaches strongUpper exactly when the
// share up to strongUpper - 1 is at most 95%, and lies below
// recombinationUpper exactly when the share up to recombinationUpper - 1 is
// above 95% (the upper limit is the point where it first passes 95%).
struct ClassCuts {
  int strongLower = 70;         // least lower limit of strong LD, 1..100
  int strongUpper = 99;         // least upper limit of strong LD, 1..100
  int recombinationUpper = 90;  // upper limits below this show recombination, 1..100
};

// The class of a pair, whose likelihood model gives nearLnL (the
// log-likelihood with Near_log at a signed D) and upperBound (at least
// nearLnL over a stretch of D), on the grid D = +q 0.01 dPos and
// D = -q 0.01 dNeg, q = 0..100, exactly as the whole grid with the
// library's logarithm classes it. Returns true with the class in pairClass
// when the shares settle it; false, pairClass untouched, when some share
// lies too near its threshold (the caller then reads the limits).
//
// Why it is exact. Every point is either evaluated (its mass exp(lnL - ref),
// ref the largest of the tenth points, so a total of at least 1) or left in
// its stretch with its mass bounded by exp(bound - ref), the stretch's
// upper bound plus the same allowance for rounding the limits' own proof
// takes. With masses m known and u in [0, U] unknown, the share up to Q,
// (K_Q + u_Q) / (K + u_Q + u_rest), is least with u_Q = 0 and u_rest = U_rest
// and greatest with u_rest = 0 and u_Q = U_Q (it grows with u_Q, the share
// being at most 1). That interval holds the share the limits' proof would
// read with every point evaluated, and that share lies within 1e-9 per unit
// of weight of the whole grid's (the bound the limits' proof rests on, with
// the cut of masses under e^-746 as there: a point cut here is cut there).
// The sums here are taken in another order than the proof's, a relative
// 1e-14 at most over 201 terms, so 1e-12 more is allowed. A comparison is
// settled only when the interval lies beyond the threshold by the whole
// margin; the whole grid's cumulative share then falls on the same side.
// When the share up to recombinationUpper - 1 passes 95%, the one up to
// strongUpper - 1 does too (a cumulative share only grows), so the pair is
// not strong.
template <typename Model>
bool Class_scanned(float dPos, float dNeg, const Model& model, const ClassCuts& cuts,
                   PairClass& pairClass) {
  constexpr int kGridSteps = 100;
  constexpr int kStride = 10;
  constexpr int kStretches = kGridSteps / kStride;
  // Larger scaled values risk overflow in exp: such a stretch is evaluated.
  constexpr double kLargestExcess = 700.0;
  if (!model.provable || !std::isfinite(dPos) || !std::isfinite(dNeg)) return false;
  const NearLogTable& table = Near_log_table();
  const auto dOf = [&](int side, int q) { return side == 0 ? q * 0.01 * dPos : -(q * 0.01 * dNeg); };

  // Masses of the points known, by side and point (point 0 on side 0 only),
  // and per stretch the bound of each of its points while it is not
  // evaluated (negative once it is).
  std::array<std::array<double, kGridSteps + 1>, 2> mass{};
  std::array<std::array<double, kStretches>, 2> pointBound{};
  std::array<std::array<double, kGridSteps + 1>, 2> ln{};
  ln[0][0] = model.nearLnL(0.0, table);
  const double boundSlack = 1e-10 * (model.weightSum + 1.0);
  const double margin = 1e-9 * (model.weightSum + 1.0) + 1e-12;
  const bool recombinationImpliesNotStrong = cuts.strongUpper >= cuts.recombinationUpper;
  // Most pairs of a wide table show recombination plainly: the point D = 0
  // alone outweighs all the points from recombinationUpper on, bounded
  // stretch by stretch on either side, so much that the share up to the
  // point before is above 95% with every other point left out (the least
  // the interval below allows).
  if (recombinationImpliesNotStrong && std::isfinite(ln[0][0])) {
    const int tailPoints = kGridSteps + 1 - cuts.recombinationUpper;
    double tail = 0.0;
    bool bounded = true;
    for (int side = 0; side < 2; ++side) {
      const double dA = dOf(side, cuts.recombinationUpper);
      const double dB = dOf(side, kGridSteps);
      const double excess =
          model.upperBound(std::min(dA, dB), std::max(dA, dB), table) + boundSlack - ln[0][0];
      if (!(excess <= kLargestExcess)) bounded = false;
      else if (excess >= -746.0) tail += tailPoints * std::exp(excess);
    }
    if (bounded && 1.0 / (1.0 + tail) > 0.95 + margin) {
      pairClass = PairClass::kRecombination;
      return true;
    }
  }
  double ref = ln[0][0];
  for (int side = 0; side < 2; ++side) {
    for (int q = kStride; q <= kGridSteps; q += kStride) {
      ln[side][q] = model.nearLnL(dOf(side, q), table);
      ref = std::max(ref, ln[side][q]);
    }
  }
  if (!std::isfinite(ref)) return false;
  const auto massOf = [&](double value) {
    // exp of a value below -746 is 0 in double: the call is saved.
    return value - ref < -746.0 ? 0.0 : std::exp(value - ref);
  };
  mass[0][0] = massOf(ln[0][0]);
  for (int side = 0; side < 2; ++side) {
    for (int q = kStride; q <= kGridSteps; q += kStride) mass[side][q] = massOf(ln[side][q]);
  }
  // Evaluates the points inside stretch s of a side; false when a value is
  // too large to scale.
  const auto evaluate = [&](int side, int s) {
    pointBound[side][s] = -1.0;
    for (int q = s * kStride + 1; q < (s + 1) * kStride; ++q) {
      const double value = model.nearLnL(dOf(side, q), table);
      if (!(value - ref <= kLargestExcess)) return false;
      mass[side][q] = massOf(value);
    }
    return true;
  };
  for (int side = 0; side < 2; ++side) {
    for (int s = 0; s < kStretches; ++s) {
      const double dA = s == 0 ? 0.0 : dOf(side, s * kStride);
      const double dB = dOf(side, (s + 1) * kStride);
      const double bound = model.upperBound(std::min(dA, dB), std::max(dA, dB), table) + boundSlack;
      if (bound - ref <= kLargestExcess) {
        pointBound[side][s] = bound - ref < -746.0 ? 0.0 : std::exp(bound - ref);
      } else if (!evaluate(side, s)) {
        return false;
      }
    }
  }

  // Per grid point, both sides together: the mass known and the bound of
  // the mass not known; then their running sums from point 0 up and, for
  // the bounds, from point 100 down (a difference of two sums could lose
  // the small one in the rounding of the large).
  std::array<double, kGridSteps + 1> knownUpTo{}, unknownUpTo{}, unknownAbove{};
  const auto sum_up = [&]() {
    std::array<double, kGridSteps + 1> unknownAt{};
    double known = 0.0, unknown = 0.0;
    for (int q = 0; q <= kGridSteps; ++q) {
      const int s = std::min(q / kStride, kStretches - 1);
      for (int side = 0; side < 2; ++side) {
        if (q % kStride != 0 && pointBound[side][s] >= 0.0) {
          unknownAt[q] += pointBound[side][s];
        } else {
          known += mass[side][q];
        }
      }
      unknown += unknownAt[q];
      knownUpTo[q] = known;
      unknownUpTo[q] = unknown;
    }
    double above = 0.0;
    for (int q = kGridSteps; q >= 0; --q) {
      unknownAbove[q] = above;
      above += unknownAt[q];
    }
  };
  // -1: the whole grid's share up to Q is at most `threshold`; 1: above it;
  // 0: not settled.
  const auto compare = [&](int Q, double threshold) {
    const double knownAll = knownUpTo[kGridSteps];
    const double unknownRest = unknownAbove[Q];
    const double low = knownUpTo[Q] / (knownAll + unknownRest);
    const double high = (knownUpTo[Q] + unknownUpTo[Q]) / (knownAll + unknownUpTo[Q]);
    if (low > threshold + margin) return 1;
    if (high < threshold - margin) return -1;
    return 0;
  };
  for (;;) {
    sum_up();
    const int recombination = compare(cuts.recombinationUpper - 1, 0.95);
    if (recombination == 1 && recombinationImpliesNotStrong) {
      pairClass = PairClass::kRecombination;
      return true;
    }
    const int lowerShare = compare(cuts.strongLower, 0.05);
    const int upperShare = compare(cuts.strongUpper - 1, 0.95);
    if (lowerShare == -1 && upperShare == -1) {
      pairClass = PairClass::kStrongLd;
      return true;
    }
    if ((lowerShare == 1 || upperShare == 1) && recombination != 0) {
      pairClass = recombination == 1 ? PairClass::kRecombination : PairClass::kNonInformative;
      return true;
    }
    // Not settled: the stretch of the largest bound is evaluated.
    int bestSide = -1, bestStretch = -1;
    double best = -1.0;
    for (int side = 0; side < 2; ++side) {
      for (int s = 0; s < kStretches; ++s) {
        if (pointBound[side][s] > best) {
          best = pointBound[side][s];
          bestSide = side;
          bestStretch = s;
        }
      }
    }
    if (bestSide < 0 || !evaluate(bestSide, bestStretch)) return false;
  }
}

}  // namespace qm
