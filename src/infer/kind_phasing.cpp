// Phasing by kind: the compact store's loop for blocks whose subjects are of
// few kinds.
//
// Subjects of one kind hold the same assignments, classes and weights after
// every step (the engine finds the kinds when it loads, em_engine.cpp). When a
// block has many subjects of few kinds, the store keeps one copy of a kind's
// assignments (its template) instead of one per subject: a locus extends each
// template once, the E step works out each template once, and the sums over
// subjects still add every subject's share in subject order (through its
// template), so that every sum keeps its bits. The per-subject arrays are
// written once, when the last locus is phased.
#include "infer/kind_phasing.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "infer/compact_steps.h"
#include "model/default_init_allocator.h"

namespace qm {

namespace {

struct KindPhasing {
  std::vector<uint32_t> firstLoaded;     // per loaded subject: its first loaded assignment
  std::vector<uint32_t> firstSubject;    // per kind: its first subject
  std::vector<uint32_t> subjects;        // per kind: its number of subjects
  std::vector<uint32_t> start;           // per kind: its first template assignment, then the count
  std::vector<uint32_t> offset;          // per template assignment: its loaded assignment,
                                         // counted from its subject's first
  std::vector<uint32_t> cls;             // per template instance: class
  std::vector<double> weight;            // per template instance: weight
  // The haplotype order of all subjects' instances, each given as the
  // template instance it copies; written whole at every locus, so growing it
  // does not clear it first.
  std::vector<uint32_t, DefaultInitAllocator<uint32_t>> sortedTemplate;
  std::vector<uint32_t> runStart;        // per class: its first sorted position, then the count
  std::vector<double> runWeight;         // per class: its summed weight
  bool orderStale = true;                // sortedTemplate and runStart are not yet those of the
                                         // current classes (only the M step reads them)
  std::vector<double> term;              // per kind: its log-likelihood term, 0 when not counted
  std::vector<double> previousTerm;      // the terms of the EM iteration before
  // Scratch of the locus step, kept so that every locus reuses its room.
  std::vector<uint32_t> nextStart;       // the new start
  std::vector<uint32_t> nextOffset;      // the new offset
  std::vector<uint32_t> nextCls;         // the new classes (old on entry to the refinement)
  std::vector<double> nextWeight;        // the new weights
  std::vector<uint8_t> nextAllele;       // the new allele of each new instance
};

size_t Kind_count(const KindPhasing& kinds) { return kinds.firstSubject.size(); }

// The haplotype order (stable by class) of the instances all subjects hold,
// each as the template instance it copies: what the M step walks. A counting
// sort: every subject's instances, in subject order, go to the next free
// place of their class's run.
void Derive_order(const CompactStore& store, KindPhasing& kinds) {
  const size_t classCount = store.classFrequency.size();
  const size_t kindCount = Kind_count(kinds);
  // Plain pointers: the stores into the order must not make the compiler
  // read the bounds and classes again for every element.
  const uint32_t* start = kinds.start.data();
  const uint32_t* cls = kinds.cls.data();
  const uint32_t* subjectsOf = kinds.subjects.data();
  std::vector<uint32_t>& runStart = kinds.runStart;
  runStart.assign(classCount + 1, 0);
  uint32_t* next = runStart.data();
  // Every subject of a kind holds the kind's instances.
  for (size_t kind = 0; kind < kindCount; ++kind) {
    const uint32_t count = subjectsOf[kind];
    const size_t end = 2 * static_cast<size_t>(start[kind + 1]);
    for (size_t i = 2 * static_cast<size_t>(start[kind]); i < end; ++i) next[cls[i] + 1] += count;
  }
  for (size_t c = 1; c <= classCount; ++c) next[c] += next[c - 1];
  kinds.sortedTemplate.resize(next[classCount]);
  uint32_t* order = kinds.sortedTemplate.data();
  // An assignment at a time: its two instances (classes read before either
  // cursor moves; equal classes take consecutive places).
  for (const uint32_t kind : store.loadedKind) {
    const uint32_t end = 2 * start[kind + 1];
    for (uint32_t i = 2 * start[kind]; i < end; i += 2) {
      const uint32_t classA = cls[i];
      const uint32_t classB = cls[i + 1];
      order[next[classA]++] = i;
      order[next[classB]++] = i + 1;
    }
  }
  // The cursors now stand at each run's end: shift them back to its start.
  for (size_t c = classCount; c > 0; --c) next[c] = next[c - 1];
  next[0] = 0;
  kinds.orderStale = false;
}

// The kinds' templates from the loaded store: each kind's first subject's
// loaded assignments, class 0, their loaded weights. The arrays are those of
// `kinds` (a finished store's, or empty), refilled, so that the room they
// hold is used again instead of fresh memory for every block.
KindPhasing Start_kinds(const CompactStore& store, KindPhasing kinds) {
  kinds.start.clear();
  kinds.offset.clear();
  kinds.cls.clear();
  kinds.weight.clear();
  kinds.orderStale = true;
  const size_t loaded = store.loadedSubject.size();
  const size_t subjects = store.loadedKind.size();
  kinds.firstLoaded.assign(subjects + 1, static_cast<uint32_t>(loaded));
  for (size_t k = loaded; k-- > 0;) kinds.firstLoaded[store.loadedSubject[k]] = static_cast<uint32_t>(k);
  kinds.firstSubject.assign(store.kindCount, kReleasedPosition);
  kinds.subjects.assign(store.kindCount, 0);
  {
    uint32_t* firstSubject = kinds.firstSubject.data();
    uint32_t* subjectsOf = kinds.subjects.data();
    const uint32_t* kindOf = store.loadedKind.data();
    for (size_t j = 0; j < subjects; ++j) {
      if (subjectsOf[kindOf[j]]++ == 0) firstSubject[kindOf[j]] = static_cast<uint32_t>(j);
    }
  }
  size_t templateCount = 0;
  for (size_t kind = 0; kind < store.kindCount; ++kind) {
    const uint32_t j = kinds.firstSubject[kind];
    templateCount += kinds.firstLoaded[j + 1] - kinds.firstLoaded[j];
  }
  kinds.start.reserve(static_cast<size_t>(store.kindCount) + 1);
  kinds.offset.reserve(templateCount);
  kinds.cls.reserve(2 * templateCount);
  kinds.weight.reserve(2 * templateCount);
  kinds.start.push_back(0);
  for (size_t kind = 0; kind < store.kindCount; ++kind) {
    const uint32_t j = kinds.firstSubject[kind];
    for (uint32_t a = kinds.firstLoaded[j]; a < kinds.firstLoaded[j + 1]; ++a) {
      kinds.offset.push_back(a - kinds.firstLoaded[j]);
      for (size_t h = 0; h < 2; ++h) {
        kinds.cls.push_back(0);
        kinds.weight.push_back(store.loadedWeight[2 * static_cast<size_t>(a) + h]);
      }
    }
    kinds.start.push_back(static_cast<uint32_t>(kinds.offset.size()));
  }
  kinds.term.assign(store.kindCount, 0.0);
  kinds.previousTerm.assign(store.kindCount, 0.0);
  return kinds;
}

// Estimate_compact by kind, once its run and total sums are added (runs are
// classes here; a class without instances has an empty run).
void Estimate_kinds(CompactStore& store, KindPhasing& kinds, double total, double priorThreshold) {
  const size_t classCount = store.classFrequency.size();
  for (size_t c = 0; c < classCount; ++c) {
    if (kinds.runStart[c] == kinds.runStart[c + 1]) continue;
    double frequency = kinds.runWeight[c] / total;
    if (frequency < priorThreshold) frequency = 0.0;
    store.classFrequency[c] = frequency;
  }
}

// Update_compact by kind: each template worked out as a subject, the terms
// added subject after subject.
PassResult Update_kinds(CompactStore& store, KindPhasing& kinds, double threshold, bool trim,
                        bool repeated) {
  PassResult result;
  const std::vector<double>& frequency = store.classFrequency;
  std::vector<double>& weight = kinds.weight;
  const std::vector<uint32_t>& cls = kinds.cls;
  // A kind whose term does not count adds +0: the sum starts at +0 and no
  // logarithm is -0, so adding +0 leaves every sum as it is.
  std::fill(kinds.term.begin(), kinds.term.end(), 0.0);
  for (size_t kind = 0; kind < Kind_count(kinds); ++kind) {
    const size_t first = 2 * static_cast<size_t>(kinds.start[kind]);
    const size_t end = 2 * static_cast<size_t>(kinds.start[kind + 1]);
    if (first == end) continue;
    double term = 0.0;
    if (Work_out_subject(weight.data(), cls.data(), frequency.data(), first, end, threshold, trim,
                         repeated, store.logMemo, term, result)) {
      kinds.term[kind] = term;
    }
  }
  // The log-likelihood is left in the terms: only EM's stopping rule reads
  // it (Gained_enough).
  return result;
}

// The log-likelihood of a pass: the terms added in subject order, as the
// subjects' own pass adds them.
double Log_likelihood(const CompactStore& store, const std::vector<double>& term) {
  double sum = 0.0;
  for (uint32_t kind : store.loadedKind) sum += term[kind];
  return sum;
}

// EM's stopping rule by kind: whether this pass's log-likelihood exceeds the
// previous pass's by more than the tolerance, both as Log_likelihood adds
// them. The sums in subject order take a step per subject; the sums of the
// kinds' terms times their counts differ from them by at most about
// (subjects + kinds) rounding errors of the terms' magnitude, far below the
// tolerance. Only a gain that close to the tolerance is added in subject
// order.
bool Gained_enough(const CompactStore& store, const KindPhasing& kinds) {
  double now = 0.0;
  double before = 0.0;
  double magnitude = 0.0;
  for (size_t kind = 0; kind < Kind_count(kinds); ++kind) {
    const double count = static_cast<double>(kinds.subjects[kind]);
    now += count * kinds.term[kind];
    before += count * kinds.previousTerm[kind];
    magnitude += count * (std::fabs(kinds.term[kind]) + std::fabs(kinds.previousTerm[kind]));
  }
  const double gain = now - before;
  // Twice the bound (rounding error 2^-53 a step).
  const double slack = magnitude *
                       static_cast<double>(store.loadedKind.size() + Kind_count(kinds) + 8) *
                       0x1p-52;
  if (gain - kLlhTolerance > slack) return true;
  if (kLlhTolerance - gain > slack) return false;
  return Log_likelihood(store, kinds.term) - Log_likelihood(store, kinds.previousTerm) >
         kLlhTolerance;
}

// Cull_compact by kind: a template loses the assignments below the threshold.
// The haplotype order is made again when the M step next reads it.
void Cull_kinds(KindPhasing& kinds, double threshold) {
  size_t kept = 0;
  size_t from = 0;
  for (size_t kind = 0; kind < Kind_count(kinds); ++kind) {
    const size_t end = kinds.start[kind + 1];
    kinds.start[kind] = static_cast<uint32_t>(kept);
    for (; from < end; ++from) {
      if (kinds.weight[2 * from] < threshold) continue;
      kinds.offset[kept] = kinds.offset[from];
      for (size_t h = 0; h < 2; ++h) {
        kinds.cls[2 * kept + h] = kinds.cls[2 * from + h];
        kinds.weight[2 * kept + h] = kinds.weight[2 * from + h];
      }
      ++kept;
    }
  }
  kinds.start[Kind_count(kinds)] = static_cast<uint32_t>(kept);
  kinds.offset.resize(kept);
  kinds.cls.resize(2 * kept);
  kinds.weight.resize(2 * kept);
  kinds.orderStale = true;
}

PassResult Trim_kinds(CompactStore& store, KindPhasing& kinds, double threshold) {
  for (bool repeated = false;; repeated = true) {
    const PassResult pass = Update_kinds(store, kinds, threshold, true, repeated);
    if (!pass.needsTrimming) return pass;
    Cull_kinds(kinds, threshold);
  }
}

// Add_locus_compact by kind: the counts of the locus are a kind's counts
// times its subjects; each template is extended as its subjects would be.
uint64_t Add_locus_kinds(CompactStore& store, KindPhasing& kinds, LocusKind locusKind) {
  const size_t assignmentCount = kinds.offset.size();
  if (assignmentCount == 0 || store.phasedCount < 0) return 0;
  const size_t locus = static_cast<size_t>(store.phasedCount);
  const size_t loci = Compact_loci(store);
  if (locus >= loci) return 0;
  const int8_t* rows = store.rows.data();
  const std::vector<uint32_t>& subjectsOf = kinds.subjects;
  auto alleles_of = [&](size_t kind, size_t a, int8_t& a1, int8_t& a2) {
    const size_t loadedAssignment =
        static_cast<size_t>(kinds.firstLoaded[kinds.firstSubject[kind]]) + kinds.offset[a];
    a1 = rows[2 * loadedAssignment * loci + locus];
    a2 = rows[(2 * loadedAssignment + 1) * loci + locus];
  };

  uint64_t needed = 0;
  int64_t typed = 0;
  int64_t allele2 = 0;
  size_t templateSlots = 0;  // instances of the extended templates
  for (size_t kind = 0; kind < Kind_count(kinds); ++kind) {
    uint64_t kindNeeded = 0;
    int64_t kindTyped = 0;
    int64_t kindAllele2 = 0;
    for (size_t a = kinds.start[kind]; a < kinds.start[kind + 1]; ++a) {
      int8_t a1 = 0;
      int8_t a2 = 0;
      alleles_of(kind, a, a1, a2);
      const bool differ = kinds.cls[2 * a] != kinds.cls[2 * a + 1];
      Count_assignment(a1, a2, differ, locusKind, kindNeeded, kindTyped, kindAllele2);
    }
    templateSlots += kindNeeded;
    needed += kindNeeded * subjectsOf[kind];
    typed += kindTyped * subjectsOf[kind];
    allele2 += kindAllele2 * subjectsOf[kind];
  }
  if (needed >= kReleasedPosition) return 0;
  const LocusFactors factors = Factors_of(typed, allele2);
  if (needed > store.capacity) store.capacity = needed;

  // The counts above give the sizes: no array grows while it is written.
  std::vector<uint32_t>& start = kinds.nextStart;
  std::vector<uint32_t>& offset = kinds.nextOffset;
  std::vector<uint32_t>& cls = kinds.nextCls;
  std::vector<double>& weight = kinds.nextWeight;
  std::vector<uint8_t>& allele = kinds.nextAllele;
  start.clear();
  offset.clear();
  cls.clear();
  weight.clear();
  allele.clear();
  start.reserve(Kind_count(kinds) + 1);
  offset.reserve(templateSlots / 2);
  cls.reserve(templateSlots);
  weight.reserve(templateSlots);
  allele.reserve(templateSlots);
  start.push_back(0);
  auto put = [&](uint32_t c, double w, int8_t a) {
    cls.push_back(c);
    weight.push_back(w);
    allele.push_back(static_cast<uint8_t>(a));
  };
  for (size_t kind = 0; kind < Kind_count(kinds); ++kind) {
    for (size_t a = kinds.start[kind]; a < kinds.start[kind + 1]; ++a) {
      int8_t a1 = 0;
      int8_t a2 = 0;
      alleles_of(kind, a, a1, a2);
      const size_t first = cls.size();
      Extend_assignment(put, a1, a2, kinds.cls[2 * a], kinds.cls[2 * a + 1], kinds.weight[2 * a],
                        kinds.weight[2 * a + 1], locusKind, factors);
      offset.insert(offset.end(), (cls.size() - first) / 2, kinds.offset[a]);
    }
    start.push_back(static_cast<uint32_t>(offset.size()));
  }
  Refine_classes(store, cls, allele, locus);
  // The old arrays become the next locus's scratch.
  kinds.start.swap(start);
  kinds.offset.swap(offset);
  kinds.cls.swap(cls);
  kinds.weight.swap(weight);
  store.phasedCount += 1;
  kinds.orderStale = true;
  return needed;
}

// The per-subject arrays from the templates: every subject the assignments of
// its kind, then the haplotype order and the subject bounds as the locus step
// and the culling leave them.
void Write_subjects(CompactStore& store, const KindPhasing& kinds) {
  const size_t subjects = store.loadedKind.size();
  size_t assignments = 0;
  for (size_t kind = 0; kind < Kind_count(kinds); ++kind) {
    assignments += static_cast<size_t>(kinds.subjects[kind]) * (kinds.start[kind + 1] - kinds.start[kind]);
  }
  store.origin.resize(assignments);
  store.prefixClass.resize(2 * assignments);
  store.weight.resize(2 * assignments);
  store.subjectStart.resize(subjects + 1);
  uint32_t* origin = store.origin.data();
  uint32_t* cls = store.prefixClass.data();
  double* weight = store.weight.data();
  uint32_t* subjectStart = store.subjectStart.data();
  const uint32_t* start = kinds.start.data();
  const uint32_t* offset = kinds.offset.data();
  const uint32_t* templateCls = kinds.cls.data();
  const double* templateWeight = kinds.weight.data();
  size_t at = 0;
  size_t bounds = 0;
  for (size_t j = 0; j < subjects; ++j) {
    const uint32_t kind = store.loadedKind[j];
    const size_t first = start[kind];
    const size_t end = start[kind + 1];
    if (first == end) continue;
    subjectStart[bounds++] = static_cast<uint32_t>(2 * at);
    const uint32_t loaded = kinds.firstLoaded[j];
    for (size_t a = first; a < end; ++a, ++at) {
      origin[at] = loaded + offset[a];
      cls[2 * at] = templateCls[2 * a];
      cls[2 * at + 1] = templateCls[2 * a + 1];
      weight[2 * at] = templateWeight[2 * a];
      weight[2 * at + 1] = templateWeight[2 * a + 1];
    }
  }
  store.subjectStart.resize(bounds);
  store.subjectStart.push_back(static_cast<uint32_t>(2 * assignments));
  // The haplotype order is left to those who read it (Order_for_closing).
  store.sorted.clear();
  store.runStart.clear();
  // Every subject holds its own weights now: no representatives to read.
  store.subjectRep.clear();
  store.instanceSource.clear();
  store.sortedSource.clear();
}

// The kinds' assignments as the phasing leaves them, for a caller that
// reads them instead of every subject's.
void Keep_kinds(CompactStore& store, KindPhasing& kinds) {
  store.kindBounds.resize(kinds.start.size());
  for (size_t k = 0; k < kinds.start.size(); ++k) store.kindBounds[k] = 2 * kinds.start[k];
  store.kindClass = std::move(kinds.cls);
  store.kindWeight = std::move(kinds.weight);
  store.phasedByKind = true;
}

// Phase_compact's loop by kind, as steps that stop where an M step's sums
// are due, so that the sums of several stores can be added side by side.
// Per locus: the locus step, then EM (the M step's sums, the frequencies,
// the E step, the stopping rule) until it stops, then the cull or the pass
// without one; at the end the per-subject arrays are written.
class KindPhaser {
 public:
  // The phaser of a loaded store; `room` gives the arrays to refill.
  KindPhaser(CompactStore& store, LocusKind locusKind, KindPhasing room)
      : store_(store), kinds_(Start_kinds(store, std::move(room))), locusKind_(locusKind) {}

  // The arrays, for the next store's phaser once this one is done.
  KindPhasing room() { return std::move(kinds_); }

  // Goes on to the next M step; false when the phasing is over (phased()).
  bool Run_to_sums() {
    if (step_ == Step::kNextLocus) {
      if (store_.phasedCount >= store_.locusCount) {
        if (store_.kindsSuffice) {
          Keep_kinds(store_, kinds_);
        } else {
          Write_subjects(store_, kinds_);
        }
        phased_ = true;
        step_ = Step::kDone;
      } else if (Add_locus_kinds(store_, kinds_, locusKind_) == 0) {
        step_ = Step::kDone;
      } else {
        iterations_ = 0;
        step_ = Step::kSumsDue;
      }
    }
    return step_ == Step::kSumsDue;
  }

  // The sums due, to be added as Sum_runs adds them.
  RunSums sums() {
    if (kinds_.orderStale) Derive_order(store_, kinds_);
    return RunSums{&kinds_.runStart, kinds_.sortedTemplate.data(), kinds_.weight.data(),
                   &kinds_.runWeight};
  }

  // The rest of the EM iteration once the sums are added (the runs' weights
  // in place, their total given).
  void Take_total(double total) {
    iterations_ += 1;
    Estimate_kinds(store_, kinds_, total, kPriorTrim);
    kinds_.previousTerm.swap(kinds_.term);
    Update_kinds(store_, kinds_, kPosteriorTrim, false, false);
    bool goOn = iterations_ == 1 || Gained_enough(store_, kinds_);
    if (goOn && iterations_ >= kMaxEmIterations) goOn = false;
    if (goOn) return;
    const bool cull = (store_.phasedCount + 1) % kCullInterval == 0;
    if (cull) {
      Trim_kinds(store_, kinds_, kPosteriorTrim);
    } else {
      Update_kinds(store_, kinds_, kPosteriorTrim, false, false);
    }
    step_ = Step::kNextLocus;
  }

  bool phased() const { return phased_; }

 private:
  enum class Step { kNextLocus, kSumsDue, kDone };

  CompactStore& store_;
  KindPhasing kinds_;
  LocusKind locusKind_;
  Step step_ = Step::kNextLocus;
  int iterations_ = 0;  // EM iterations at the current locus
  bool phased_ = false;
};

}  // namespace

bool Phase_kinds(CompactStore& store, LocusKind locusKind) {
  bool given = false;
  bool phased = false;
  Phase_kinds_stream([&]() { return std::exchange(given, true) ? nullptr : &store; },
                     [&](CompactStore&, bool result) { phased = result; }, locusKind);
  return phased;
}

void Phase_kinds_stream(const std::function<CompactStore*()>& next,
                        const std::function<void(CompactStore&, bool)>& done,
                        LocusKind locusKind) {
  // A store being phased: its steps, and the walk of its M step's sums.
  struct Lane {
    CompactStore* store;
    std::unique_ptr<KindPhaser> phaser;
    SumWalk walk;
  };
  std::vector<Lane> lanes;
  std::vector<SumWalk*> walks;
  // The arrays of phasers done, for the next ones.
  std::vector<KindPhasing> rooms;
  const auto room = [&rooms]() {
    if (rooms.empty()) return KindPhasing{};
    KindPhasing taken = std::move(rooms.back());
    rooms.pop_back();
    return taken;
  };
  bool more = true;
  for (;;) {
    // Lanes left free are taken by the next stores.
    while (more && lanes.size() < kSumsTogether) {
      CompactStore* store = next();
      if (store == nullptr) {
        more = false;
        break;
      }
      auto phaser = std::make_unique<KindPhaser>(*store, locusKind, room());
      if (!phaser->Run_to_sums()) {
        rooms.push_back(phaser->room());
        done(*store, phaser->phased());
        continue;
      }
      const SumWalk walk = Start_walk(phaser->sums());
      lanes.push_back(Lane{store, std::move(phaser), walk});
    }
    if (lanes.empty()) return;
    walks.clear();
    for (Lane& lane : lanes) walks.push_back(&lane.walk);
    Walk_until_one_ends(walks);
    // A store whose sums are complete goes on to its next M step, or is done
    // and leaves its lane.
    for (size_t i = 0; i < lanes.size();) {
      Lane& lane = lanes[i];
      if (!Walk_ended(lane.walk)) {
        ++i;
        continue;
      }
      lane.phaser->Take_total(lane.walk.total);
      if (lane.phaser->Run_to_sums()) {
        lane.walk = Start_walk(lane.phaser->sums());
        ++i;
        continue;
      }
      rooms.push_back(lane.phaser->room());
      done(*lane.store, lane.phaser->phased());
      lanes.erase(lanes.begin() + static_cast<ptrdiff_t>(i));
    }
  }
}

// Working out kinds pays when a block has many subjects to a kind.
bool By_kinds_pays(const CompactStore& store) {
  const size_t subjects = store.loadedKind.size();
  return subjects >= 64 && static_cast<size_t>(store.kindCount) * 8 <= subjects;
}

}  // namespace qm
