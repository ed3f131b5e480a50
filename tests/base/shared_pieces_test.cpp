// Every piece runs exactly once, whatever the number of threads.
#include "base/shared_pieces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

TEST(SharedPieces, EveryPieceRunsOnceWhateverTheThreads) {
  for (const size_t pieces : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
    for (const unsigned threads : {0u, 1u, 2u, 5u}) {
      // Atomic, since pieces may run on several threads at once and a plain int could lose a
      // repeated run.
      std::vector<std::atomic<int>> runs(pieces);
      qm::Share_pieces(pieces, threads, [&](size_t piece) { runs[piece].fetch_add(1); });
      // Counts are read once the call returns, so all pieces must have finished by then.
      for (size_t piece = 0; piece < pieces; ++piece) {
        EXPECT_EQ(runs[piece].load(), 1) << pieces << " pieces, " << threads << " threads, piece " << piece;
      }
    }
  }
}
