#include "blocks/plink_pair_scan.h"

#include <algorithm>
#include <cmath>

#include "blocks/two_locus_mle.h"

namespace qm {

namespace {

// The floor Plink_pair_bounds holds a haplotype's probability at, and the
// D it reads as 0.
constexpr double kFloor = 1e-10;
constexpr double kZeroD = 1e-12;

double Floored_log(double p) { return std::log(p < kFloor ? kFloor : p); }

// The two parts of the grid's log-likelihood at one A1B1 frequency x: the
// known haplotypes' part phi (each count times the log of its floored
// share), its slope in x, and the log of the floored chance of either phase
// of a double heterozygote.
struct LikelihoodParts {
  double phi = 0.0;    // sum of count times log share over the known haplotypes
  double slope = 0.0;  // d phi / dx, the shares read unfloored
  double g = 0.0;      // the floored x f22 + f12 f21
  double logG = 0.0;   // its log
  bool clear = true;   // every share under a positive count is at least the floor
};

// The slope is summed only when withSlope is set: the scan reads it at the
// lowest point of a stretch alone.
LikelihoodParts Parts_at(const PairHaplotypeCounts& counts, double a, double b, double x,
                         bool withSlope = true) {
  const std::array<double, 4> f{x, a - x, b - x, 1.0 - a - b + x};
  constexpr std::array<double, 4> dfdx{1.0, -1.0, -1.0, 1.0};
  LikelihoodParts parts;
  for (int k = 0; k < 4; ++k) {
    if (!(counts.known[k] > 0)) continue;
    if (!(f[k] >= kFloor)) parts.clear = false;
    parts.phi += counts.known[k] * Floored_log(f[k]);
    if (withSlope) parts.slope += counts.known[k] * dfdx[k] / f[k];
  }
  if (counts.doubleHets > 0) {
    const double g = x * f[3] + f[1] * f[2];
    parts.g = g < kFloor ? kFloor : g;
    parts.logG = std::log(parts.g);
  }
  return parts;
}

// The parts a stretch reads at its far end: whether the shares are clear of
// the floor, and the log of the chance of either phase (phi and its slope
// left at 0).
LikelihoodParts End_parts(const PairHaplotypeCounts& counts, double a, double b, double x) {
  const std::array<double, 4> f{x, a - x, b - x, 1.0 - a - b + x};
  LikelihoodParts parts;
  for (int k = 0; k < 4; ++k) {
    if (counts.known[k] > 0 && !(f[k] >= kFloor)) parts.clear = false;
  }
  if (counts.doubleHets > 0) {
    const double g = x * f[3] + f[1] * f[2];
    parts.g = g < kFloor ? kFloor : g;
    parts.logG = std::log(parts.g);
  }
  return parts;
}

// The log-likelihood alone at x, as the grid reads it (the parts without
// the slope).
double Log_likelihood_at(const PairHaplotypeCounts& counts, double a, double b, double x) {
  const std::array<double, 4> f{x, a - x, b - x, 1.0 - a - b + x};
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    if (counts.known[k] > 0) sum += counts.known[k] * Floored_log(f[k]);
  }
  if (counts.doubleHets > 0) sum += counts.doubleHets * Floored_log(x * f[3] + f[1] * f[2]);
  return sum;
}

// A bound of the log-likelihood at every grid point between two points read
// at x1 and x2 (the grid's x lies between theirs, rounding keeping the
// order), or +infinity when a share under a positive count is floored at
// either end. When none is, none is between (the shares are linear in x),
// and phi is a sum of counts times logs of positive linear functions:
// concave, so below its tangent at x1, whose highest point on the stretch is
// at one of its ends. The chance of either phase, x f22 + f12 f21, is a
// quadratic in x with leading coefficient 2: convex, and so is its floored
// value; its log is highest at an end of the stretch.
double Stretch_top(const PairHaplotypeCounts& counts, const LikelihoodParts& tangent, double x1,
                   const LikelihoodParts& other, double x2) {
  if (!tangent.clear || !other.clear) return HUGE_VAL;
  double top = tangent.phi + std::max(0.0, tangent.slope * (x2 - x1));
  if (counts.doubleHets > 0) top += counts.doubleHets * std::max(tangent.logG, other.logG);
  return top;
}

// The exact bounds of a pair whose likelihood peaks near |D'| = 1, read from
// the points w..100 of the grid alone when the mass below w is too small to
// move them: the grid's masses there are the same numbers, and the head
// 0..w-1 adds at most a bound found from one stretch (Stretch_top) to the
// whole and to every sum from 0. Each comparison of the grid's two scans is
// taken only when it falls the same way for any head in that range, with a
// relative margin of 1e-9 against rounding; the head is taken down to 1e-3
// of the mass read, and to 1e-5 when a comparison falls within it; when
// that too leaves one open (or no w above 0 makes the head small enough)
// false, and the pair is read on the whole grid.
bool Peak_bounds(const PairHaplotypeCounts& counts, double a, double b, double sign, double dMax,
                 int qRef, PlinkPairBounds& bounds) {
  const auto xAt = [&](int q) { return a * b + sign * (q / 100.0) * dMax; };
  // The log-likelihoods of the points read (only read..100 are ever
  // looked at, so they start unset), and the parts of the lowest, w.
  std::array<double, 101> logLikelihood;
  LikelihoodParts atW;
  int read = 101;  // points read: read..100
  constexpr double kMargin = 1e-9;
  // The share of the mass read that the head below w may reach: loose
  // first, tighter when a comparison falls within it.
  constexpr double kLooseHeadShare = 1e-3;
  double headShare = kLooseHeadShare;
  const double x0 = xAt(0);
  const LikelihoodParts at0 = End_parts(counts, a, b, x0);
  // The masses of the points read, relative to the top they were taken
  // against: kept while the top stays, so a lower w adds the new points'
  // masses alone.
  std::array<double, 101> mass;
  double massTop = HUGE_VAL;
  int massFrom = 101;  // masses held: massFrom..100
  int next = std::max(1, qRef - 6);
  for (int w = next; w >= 1; w = next) {
    for (; read > w; --read) {
      // The slope only at w, the one point whose tangent the head bound
      // takes (w is the last point read).
      const LikelihoodParts parts = Parts_at(counts, a, b, xAt(read - 1), read - 1 == w);
      logLikelihood[read - 1] = parts.phi + (counts.doubleHets > 0 ? counts.doubleHets * parts.logG : 0.0);
      if (read - 1 == w) atW = parts;
    }
    // The next w to try when this one leaves too much mass below it: six
    // points lower, or as many as the fall of the log-likelihood at w says
    // the head needs (a guess only: every w is checked the same way).
    next = w > 7 ? w - 6 : (w > 1 ? 1 : 0);
    const double top = *std::max_element(logLikelihood.begin() + w, logLikelihood.end());
    // The head 0..w-1 (with point w, counted twice) in one stretch, the
    // tangent at w.
    const double xw = xAt(w);
    double head = (w + 1) * std::exp(Stretch_top(counts, atW, xw, at0, x0) - top);
    double stepAtW = 0.0;  // the line's fall a grid point down, when it has one
    // Or a line through point w: phi lies below its tangent there, the
    // floored chance of either phase (convex) below its chord from 0 to w,
    // and the log of that chord (a positive line) below its tangent at w.
    // When the line falls by a step s > 0 a grid point down, the head is at
    // most the geometric sum of point w's mass times e^-s, e^-2s, ...
    if (atW.clear && at0.clear && xw != x0) {
      double slope = atW.slope;
      if (counts.doubleHets > 0) {
        slope += counts.doubleHets * (atW.g - at0.g) / ((xw - x0) * atW.g);
      }
      const double step = slope * sign * dMax / 100.0;
      stepAtW = step;
      if (step > 0.0) {
        const double fall = std::exp(-step);
        head = std::min(head, std::exp(logLikelihood[w] - top) * fall / (1.0 - fall));
      }
    }
    if (top != massTop) {
      massTop = top;
      massFrom = 101;
    }
    for (; massFrom > w; --massFrom) mass[massFrom - 1] = std::exp(logLikelihood[massFrom - 1] - top);
    double sum = 0.0;
    for (int q = w; q <= 100; ++q) sum += mass[q];
    // The log-likelihood falling by the step at w or more a point down,
    // the head below w - j is at most the mass at w times
    // e^-(j step) / (1 - e^-step): the next w is j half as far down as
    // that needs to fit under headShare of the sum (the fall grows further
    // down, the likelihood being near concave there), at least six points.
    const auto aimLower = [&] {
      if (stepAtW > 0.0 && sum > 0.0 && w > 7) {
        const double need = 0.5 * (logLikelihood[w] - top - std::log1p(-std::exp(-stepAtW)) -
                                   std::log(headShare * sum)) / stepAtW;
        if (need > 6.0) next = need >= w - 1.0 ? 1 : w - static_cast<int>(std::ceil(need));
      }
    };
    if (!(head <= headShare * sum)) {
      aimLower();
      continue;
    }
    // The whole lies in [sum, sum + head]; 5% of it in [low, high].
    const double low = 0.05 * sum * (1.0 - kMargin), high = 0.05 * (sum + head) * (1.0 + kMargin);
    // Lower bound: the sum from 0 first passes 5% at q; below w it is at
    // most the head, below 5% of the whole.
    bool unsure = !(head < low);
    double cumulative = 0.0;
    int lowerAt = -1;
    for (int q = w; q <= 100 && !unsure; ++q) {
      cumulative += mass[q];
      if (cumulative * (1.0 - kMargin) > high) {
        lowerAt = q;
        break;
      }
      unsure = !((cumulative + head) * (1.0 + kMargin) < low);
    }
    // Upper bound: the sum from 100 down first passes 5% at q, above w.
    cumulative = 0.0;
    int upperAt = -1;
    for (int q = 100; q >= w && !unsure; --q) {
      cumulative += mass[q];
      if (cumulative * (1.0 - kMargin) > high) {
        upperAt = q;
        break;
      }
      unsure = !(cumulative * (1.0 + kMargin) < low);
    }
    // A comparison the head leaves open: once more with a head a hundred
    // times smaller, further down.
    if (unsure) {
      if (headShare < kLooseHeadShare) return false;
      headShare = kLooseHeadShare / 100.0;
      aimLower();
      continue;
    }
    if (lowerAt < 0 || upperAt < 0) return false;
    bounds.lower = lowerAt == 0 ? 0 : static_cast<uint32_t>(lowerAt - 1);
    bounds.upper = upperAt == 100 ? 100 : static_cast<uint32_t>(upperAt + 1);
    return true;
  }
  return false;
}

// The class of a pair read from the points w..100 of the grid alone, for w
// = qRef - 5 at first, then three points lower while that is 82 or more,
// then those of 82, 72, 52 and 0 below it in turn while the class stays open: the rule asks no more of a pair
// than its upper bound against 0.90 and 0.98 and, from 0.98 on, its lower
// bound against 0.51, 0.70, 0.71 and 0.81. The points read are the grid's
// own numbers (as Peak_bounds reads them); the head 0..w-1 is bounded as
// there (none at w = 0), so the whole lies in [sum, sum + head] for the sum
// of the points read, and the mass summed from 0 to q >= w in [part, part +
// head] for the part of the points w..q (in [0, head] for q < w). The scan
// from the top passes 5% at 0.97 or higher (an upper bound of at least
// 0.98) when the points 97..100 are more than 5% of sum + head, and does not
// when they are less than 5% of the sum; the same from 0.89 (an upper bound
// of 0.90 or more) once w is at most 89. The scan from 0 has not passed 5%
// at q (a lower bound of at least q) when the most of its mass there is
// below 5% of the sum, and has (a lower bound below q) when the least of it
// is above 5% of sum + head. Each comparison with a relative margin of 1e-9
// against rounding. A class shown gives the least bounds of it that answer
// alike (kPlinkScanRecombinationUpper, kPlinkScanMiddleBounds, or an upper
// bound of 0.98 with the lower threshold reached); returns false, bounds
// untouched, when some comparison stays open even at w = 0.
bool Class_from_top(const PairHaplotypeCounts& counts, double a, double b, double sign, double dMax,
                    int qRef, PlinkPairBounds& bounds) {
  const auto xAt = [&](int q) { return a * b + sign * (q / 100.0) * dMax; };
  constexpr double kMargin = 1e-9;
  constexpr std::array<int, 4> kSteps{82, 72, 52, 0};
  constexpr std::array<uint32_t, 4> kLowerLimits{81, 71, 70, 51};
  std::array<double, 101> logLikelihood;
  std::array<double, 101> mass;
  double massTop = HUGE_VAL;
  int massFrom = 101;  // masses held: massFrom..100
  const double x0 = xAt(0);
  const LikelihoodParts at0 = End_parts(counts, a, b, x0);
  int read = 101;  // points read: read..100
  int w = std::clamp(qRef - 5, 0, 100);
  for (size_t step = 0;;) {
    LikelihoodParts atW;
    for (; read > w; --read) {
      const LikelihoodParts parts = Parts_at(counts, a, b, xAt(read - 1), read - 1 == w);
      logLikelihood[read - 1] = parts.phi + (counts.doubleHets > 0 ? counts.doubleHets * parts.logG : 0.0);
      if (read - 1 == w) atW = parts;
    }
    const double top = *std::max_element(logLikelihood.begin() + w, logLikelihood.end());
    // The head 0..w-1: one stretch from 0 to w (point w counted twice), or
    // the geometric sum under a line through point w (as in Peak_bounds).
    double head = 0.0;
    if (w > 0) {
      const double xw = xAt(w);
      head = (w + 1) * std::exp(Stretch_top(counts, atW, xw, at0, x0) - top);
      if (atW.clear && at0.clear && xw != x0) {
        double slope = atW.slope;
        if (counts.doubleHets > 0) slope += counts.doubleHets * (atW.g - at0.g) / ((xw - x0) * atW.g);
        const double fall = std::exp(-slope * sign * dMax / 100.0);
        if (fall < 1.0) head = std::min(head, std::exp(logLikelihood[w] - top) * fall / (1.0 - fall));
      }
    }
    // The masses relative to the top, kept while the top stays.
    if (top != massTop) {
      massTop = top;
      massFrom = 101;
    }
    for (; massFrom > w; --massFrom) mass[massFrom - 1] = std::exp(logLikelihood[massFrom - 1] - top);
    double sum = 0.0, from89 = 0.0, from97 = 0.0;
    for (int q = w; q <= 100; ++q) {
      sum += mass[q];
      if (q >= 89) from89 += mass[q];
      if (q >= 97) from97 += mass[q];
    }
    const double most = (sum + head) * (1.0 + kMargin), least = sum * (1.0 - kMargin);
    const auto above = [&](double part) { return part * (1.0 - kMargin) > 0.05 * most; };
    const auto below = [&](double part) { return part * (1.0 + kMargin) < 0.05 * least; };
    bool open = true;
    if (above(from97)) {
      // An upper bound of 0.98 or more: the lower bound against each limit,
      // highest first, until one is reached.
      bounds = {0, 98};
      open = false;
      for (const uint32_t limit : kLowerLimits) {
        double part = 0.0;  // the points w..limit of the mass from 0
        for (int q = w; q <= static_cast<int>(limit); ++q) part += mass[q];
        if (below(part + head)) {
          bounds.lower = limit;
          break;
        }
        if (!above(part)) {
          open = true;
          break;
        }
      }
    } else if (below(from97) && w <= 89) {
      if (above(from89)) {
        bounds = kPlinkScanMiddleBounds;
        open = false;
      } else if (below(from89)) {
        bounds = {0, kPlinkScanRecombinationUpper};
        open = false;
      }
    }
    if (!open) return true;
    if (w - 3 >= kSteps[0]) {
      w -= 3;
      continue;
    }
    while (step < kSteps.size() && kSteps[step] >= w) ++step;
    if (step == kSteps.size()) return false;
    w = kSteps[step];
  }
}

// Whether the grid's mass from 0.89 up is certainly at most 5% of the
// whole, read from the twelve points 89..100 themselves (the same
// log-likelihoods the grid reads) against a lower bound of the whole: those
// points and the one at qRef (below 89, its log-likelihood ref). Then the
// grid's scan from the top passes 5% below 0.89: the upper bound is at most
// 0.89. A relative margin of 1e-9 on either side keeps rounding out of it.
bool Top_mass_small(const PairHaplotypeCounts& counts, double a, double b, double sign, double dMax,
                    double ref) {
  std::array<double, 12> logLikelihood;
  double top = ref;
  for (int q = 89; q <= 100; ++q) {
    logLikelihood[q - 89] = Log_likelihood_at(counts, a, b, a * b + sign * (q / 100.0) * dMax);
    top = std::max(top, logLikelihood[q - 89]);
  }
  double upper = 0.0;
  for (const double value : logLikelihood) upper += std::exp(value - top);
  const double whole = upper + std::exp(ref - top);
  constexpr double kMargin = 1e-9;
  return upper * (1.0 + kMargin) < 0.05 * whole * (1.0 - kMargin);
}

// An upper bound of ln(1 + u) for u > -1, with no logarithm taken:
// h(u) = u (6 + u) / (6 + 4u) - ln(1 + u) is 0 at u = 0 and its slope is
// 4u^3 / ((6 + 4u)^2 (1 + u)), below 0 for u < 0 and above for u > 0, so
// h(u) >= 0 throughout. Within a few thousandths of ln(1 + u) for |u| up to
// one half, and ln 10 + 0.9 at u = 9.
double Log1p_above(double u) { return u * (6.0 + u) / (6.0 + 4.0 * u); }

// Whether the grid's mass from 0.89 up is certainly below 5% of the whole
// on both sides of D, so that the pair is historical recombination whichever
// side its maximum-likelihood D takes, and that estimate need not be made.
// The point q = 0 (x = ab, the same on both sides, its shares computed as
// the grid computes them) has a mass that is part of either whole: its
// log-likelihood is the reference. On a side, each share is linear in x,
// so over the points 89..100 it is at most the larger of its values at the
// stretch's ends, x(89) and x(100); the chance of either phase, a quadratic
// in x with leading coefficient 2, is convex and at most the larger of its
// end values too. Each end value is padded by 1e-15, more than the
// rounding of a share or of that chance at any point (values of at most 1
// taken through three operations), and floored as the grid floors it (the
// floor keeps the order). A term's log ratio to the reference's is taken
// above by Log1p_above. Twelve points under 2.5% of the reference's mass
// leave a factor of 2 against rounding: a log-likelihood gap of -6.2, below
// ln(0.025 / 12) = -6.174, at every point.
bool Recombination_on_both_sides(const PairHaplotypeCounts& counts) {
  const double total = counts.known[0] + counts.known[1] + counts.known[2] + counts.known[3] +
                       2.0 * counts.doubleHets;
  if (!(total > 0.0)) return false;
  const double a = (counts.known[0] + counts.known[1] + counts.doubleHets) / total;
  const double b = (counts.known[0] + counts.known[2] + counts.doubleHets) / total;
  constexpr double kPad = 1e-15;
  const auto floored = [](double p) { return p < kFloor ? kFloor : p; };
  const auto phases = [](double x, const std::array<double, 4>& f) { return x * f[3] + f[1] * f[2]; };
  const double x0 = a * b;
  const std::array<double, 4> share0{x0, a - x0, b - x0, 1.0 - a - b + x0};
  // The reciprocals of the reference's floored shares and chance of either
  // phase, one division each for both sides.
  std::array<double, 4> inverse0{};
  for (int k = 0; k < 4; ++k) inverse0[k] = 1.0 / floored(share0[k]);
  const double inverseG0 = counts.doubleHets > 0 ? 1.0 / floored(phases(x0, share0)) : 0.0;
  constexpr double kTailGap = -6.2;
  for (const bool positive : {true, false}) {
    const double dMax = positive ? std::min(a * (1 - b), (1 - a) * b) : std::min(a * b, (1 - a) * (1 - b));
    if (!(dMax > 0.0)) return false;
    const double sign = positive ? 1.0 : -1.0;
    const double x89 = a * b + sign * (89 / 100.0) * dMax, x100 = a * b + sign * (100 / 100.0) * dMax;
    const std::array<double, 4> share89{x89, a - x89, b - x89, 1.0 - a - b + x89};
    const std::array<double, 4> share100{x100, a - x100, b - x100, 1.0 - a - b + x100};
    // The ratios of the terms' largest values to the reference's, and the
    // stretch's top less the reference's log-likelihood: bounded with no
    // logarithm first, and with the logarithms of the ratios when that
    // bound is too loose.
    std::array<double, 5> ratio{};
    for (int k = 0; k < 4; ++k) ratio[k] = floored(std::max(share89[k], share100[k]) + kPad) * inverse0[k];
    if (counts.doubleHets > 0) {
      ratio[4] = floored(std::max(phases(x89, share89), phases(x100, share100)) + kPad) * inverseG0;
    }
    const auto gapWith = [&](const auto& logOf) {
      double gap = 0.0;
      for (int k = 0; k < 4; ++k) {
        if (counts.known[k] > 0) gap += counts.known[k] * logOf(ratio[k]);
      }
      if (counts.doubleHets > 0) gap += counts.doubleHets * logOf(ratio[4]);
      return gap;
    };
    const double cheap = gapWith([](double r) { return Log1p_above(r - 1.0); });
    if (cheap <= kTailGap) continue;
    // A bound far above the limit is most often a side the likelihood's
    // peak lies on, which the logarithms would not bring under it either:
    // left to the other reading at once (a choice of speed only).
    if (cheap > 20.0) return false;
    if (!(gapWith([](double r) { return std::log(r); }) <= kTailGap)) return false;
  }
  return true;
}

}  // namespace

PlinkPairBounds Plink_pair_bounds_early(const PairHaplotypeCounts& counts,
                                        const std::array<double, 4>& f) {
  const double total = counts.known[0] + counts.known[1] + counts.known[2] + counts.known[3] +
                       2.0 * counts.doubleHets;
  if (!(total > 0.0)) return Plink_pair_bounds(counts, f);
  const double a = (counts.known[0] + counts.known[1] + counts.doubleHets) / total;
  const double b = (counts.known[0] + counts.known[2] + counts.doubleHets) / total;
  const double d = f[0] * f[3] - f[1] * f[2];
  // The grid's side as Plink_pair_bounds takes it: a D within kZeroD of 0
  // is 0, read on the negative side.
  const bool positive = d > kZeroD;
  const double dMax = positive ? std::min(a * (1 - b), (1 - a) * b) : std::min(a * b, (1 - a) * (1 - b));
  const double sign = positive ? 1.0 : -1.0;
  if (!(dMax > 0.0)) return Plink_pair_bounds(counts, f);
  const auto xAt = [&](int q) { return a * b + sign * (q / 100.0) * dMax; };

  // The reference: the grid point nearest the maximum-likelihood |D'|. Its
  // mass is part of the whole, so the whole is at least that much.
  const int qRef = static_cast<int>(std::clamp(std::lround(100.0 * std::fabs(d) / dMax), 0L, 100L));
  if (qRef >= 89) {
    PlinkPairBounds bounds;
    if (Class_from_top(counts, a, b, sign, dMax, qRef, bounds)) return bounds;
    if (Peak_bounds(counts, a, b, sign, dMax, qRef, bounds)) return bounds;
    return Plink_pair_bounds(counts, f);
  }

  // The grid points 89..100 lie between x(89) and x(100) (x grows or falls
  // with the grid step, rounding keeps that order). A known haplotype's term
  // whose share is clear of the floor at both ends is clear between (the
  // shares are linear in x); those terms sum to a concave function, below
  // its tangent at x(89). A term whose share is floored at x(100) only, its
  // share falling from x(89) on, is at most its value at x(89). The chance
  // of either phase is a quadratic in x with leading coefficient 2: convex,
  // and so is its floored value, whose log is highest at an end of the
  // stretch. Their sum bounds the log-likelihood of every point 89..100; a
  // share already floored at x(89) leaves the pair to the whole grid.
  // The bound is taken less the reference's log-likelihood, each term as
  // the log of its ratio to the reference's (one logarithm a term in place
  // of two; the factor of 2 below spares far more than that rounding).
  const double xRef = xAt(qRef);
  const std::array<double, 4> shareRef{xRef, a - xRef, b - xRef, 1.0 - a - b + xRef};
  const auto floored = [](double p) { return p < kFloor ? kFloor : p; };
  const double x89 = xAt(89), x100 = xAt(100);
  const std::array<double, 4> share89{x89, a - x89, b - x89, 1.0 - a - b + x89};
  const std::array<double, 4> share100{x100, a - x100, b - x100, 1.0 - a - b + x100};
  constexpr std::array<double, 4> dfdx{1.0, -1.0, -1.0, 1.0};
  double gap = 0.0, slope = 0.0;  // the stretch's top less ref; phi's slope at x(89)
  for (int k = 0; k < 4; ++k) {
    if (!(counts.known[k] > 0)) continue;
    if (!(share89[k] >= kFloor)) return Plink_pair_bounds(counts, f);
    gap += counts.known[k] * std::log(share89[k] / floored(shareRef[k]));
    if (share100[k] >= kFloor) slope += counts.known[k] * dfdx[k] / share89[k];
  }
  gap += std::max(0.0, slope * (x100 - x89));
  if (counts.doubleHets > 0) {
    const double top = std::max(floored(x89 * share89[3] + share89[1] * share89[2]),
                                floored(x100 * share100[3] + share100[1] * share100[2]));
    gap += counts.doubleHets * std::log(top / floored(xRef * shareRef[3] + shareRef[1] * shareRef[2]));
  }
  // Masses relative to the reference's: the twelve points 89..100 together
  // below 2.5% of it leave the summed mass from 0.89 up below 5% of the
  // whole with a factor of 2 to spare against rounding, so the grid's scan
  // from the top passes 5% below 0.89 and the upper bound is at most 0.89.
  const double tail = 12.0 * std::exp(gap);
  if (tail <= 0.025) return {0, kPlinkScanRecombinationUpper};
  const double ref = Log_likelihood_at(counts, a, b, xRef);
  // Nearer the limit the bound above is too loose: the twelve points read.
  if (Top_mass_small(counts, a, b, sign, dMax, ref)) return {0, kPlinkScanRecombinationUpper};
  // Any other pair: its class from the points near the top, or for a pair
  // of moderate LD its exact bounds from them when its peak is sharp
  // enough, before the whole grid.
  PlinkPairBounds bounds;
  if (Class_from_top(counts, a, b, sign, dMax, qRef, bounds)) return bounds;
  if (qRef >= 60 && Peak_bounds(counts, a, b, sign, dMax, qRef, bounds)) return bounds;
  return Plink_pair_bounds(counts, f);
}

PlinkPairBounds Plink_genotype_bounds_early(const std::array<uint32_t, 9>& genotypes) {
  const PairHaplotypeCounts counts = Counts_of_genotypes(genotypes);
  if (Recombination_on_both_sides(counts)) return {0, kPlinkScanRecombinationUpper};
  return Plink_pair_bounds_early(counts, Two_locus_mle(genotypes));
}

PlinkPairBounds Plink_haplotype_bounds_early(const std::array<double, 4>& haplotypes) {
  PairHaplotypeCounts counts;
  counts.known = haplotypes;
  if (Recombination_on_both_sides(counts)) return {0, kPlinkScanRecombinationUpper};
  return Plink_pair_bounds_early(counts, Haplotype_shares(haplotypes));
}

}  // namespace qm
