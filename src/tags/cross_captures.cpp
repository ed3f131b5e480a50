/*
 * Finds, for a column, the SNPs of other blocks that it captures alone, and keeps each answer so
 * that later callers need not test the pairs again. Start_cross_captures gathers the inputs with
 * every list unmade, and must run first. Cross_list works out a list without storing it, while
 * Cross_of stores one on demand and Make_all_cross fills in the rest.
 */
#include "tags/cross_captures.h"

#include "base/shared_pieces.h"
#include "tags/capture_pass.h"

namespace qm {

CrossCaptures Start_cross_captures(const CaptureRows& rows, const GenotypePlanes* genotypes,
                                   std::span<const ColumnSpan> windows,
                                   std::span<const uint32_t> blockOf, float threshold,
                                   uint32_t threadCount) {
  CrossCaptures table;
  table.rows = &rows;
  table.genotypes = genotypes;
  if (genotypes != nullptr) {
    table.doses = Column_doses(*genotypes, threadCount);
    table.loose = Loose_ranges(table.doses, genotypes->sampleCount, windows);
  }
  table.windows = windows;
  table.blockOf = blockOf;
  table.threshold = threshold;
  const size_t count = rows.ones.size();
  // Columns count from 1, so slot 0 stays unused and Make_all_cross takes one off the size.
  table.lists.resize(count + 1);
  table.made.assign(count + 1, 0);
  return table;
}

std::vector<uint32_t> Cross_list(const CrossCaptures& table, uint32_t c) {
  if (table.made[c]) return table.lists[c];
  std::vector<uint32_t> list;
  if (table.windows.empty()) return list;
  // A pair the loose ranges rule out is one whose counts rule it out
  // (Loose_rule_out: each column in the other's window), which
  // Across_captures_counted would pass over.
  const bool loose = !table.loose.empty();
  const double limit = Across_counts_limit(table.threshold);
  for (uint32_t s = table.windows[c - 1].first; s <= table.windows[c - 1].last; ++s) {
    // This also drops c itself. With c = 5 and a window of 3 to 8, s = 5 shares c's block.
    if (table.blockOf[s] == table.blockOf[c]) continue;
    if (loose && table.windows[s - 1].first <= c && c <= table.windows[s - 1].last &&
        Loose_rule_out(table.loose[c - 1], table.loose[s - 1], limit)) {
      continue;
    }
    if (!Across_captures_counted(*table.rows, table.genotypes, table.doses, c, s, table.threshold)) continue;
    list.push_back(s);
  }
  return list;
}

std::span<const uint32_t> Cross_of(CrossCaptures& table, uint32_t c) {
  if (!table.made[c]) {
    table.lists[c] = Cross_list(table, c);
    // Set only after the list is stored: Cross_list would otherwise return the still empty entry.
    table.made[c] = 1;
  }
  return table.lists[c];
}

void Make_all_cross(CrossCaptures& table, uint32_t threadCount) {
  const uint32_t count = static_cast<uint32_t>(table.lists.size() - 1);
  // Each piece writes only its own columns' entries.
  constexpr uint32_t kColumnsPerPiece = 64;
  // The flags are whole bytes, so threads can set neighbouring ones without a data race, which
  // packed bits would not allow.
  Share_column_runs(count, kColumnsPerPiece, threadCount, [&](size_t, uint32_t first, uint32_t end) {
    for (uint32_t c = first; c < end; ++c) {
      if (table.made[c]) continue;
      table.lists[c] = Cross_list(table, c);
      table.made[c] = 1;
    }
  });
}

}  // namespace qm
