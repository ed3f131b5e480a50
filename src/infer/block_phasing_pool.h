// Within-block phasing beside the partition: the engine's part of each
// fixed block (Phase_block) runs on worker threads while the partition goes
// on scanning, and the blocks are finished (draws, written rows, tags) in
// their order on the calling thread, so every output is that of one thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "infer/block_estimation.h"
#include "model/allele_matrix.h"

namespace qm {

class BlockPhasingPool {
 public:
  // Workers that phase blocks of the matrix; the calling thread works too,
  // so a run of N threads starts N - 1 of them (none for N <= 1).
  BlockPhasingPool(const AlleleMatrix& working, unsigned threadCount);
  ~BlockPhasingPool();
  BlockPhasingPool(const BlockPhasingPool&) = delete;
  BlockPhasingPool& operator=(const BlockPhasingPool&) = delete;

  // Threads that phase: the workers made and the calling thread.
  unsigned threadCount() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Queues the block first..last, whose columns nobody writes until it is taken.
  void start(uint32_t first, uint32_t last);
  // The phasing of first..last: a worker's result, or worked out here when
  // no worker has begun it. While a worker still runs it, this thread phases
  // other queued blocks instead of waiting idle.
  BlockPhasing take(uint32_t first, uint32_t last);
  // True while a worker phases first..last: take would wait for it (once
  // no queued block is left to phase meanwhile).
  bool running(uint32_t first, uint32_t last);

 private:
  enum class JobState { kQueued, kRunning, kDone };
  struct Job {
    uint32_t first = 0;
    uint32_t last = 0;
    JobState state = JobState::kQueued;
    BlockPhasing result;
  };
  using JobPtr = std::shared_ptr<Job>;

  void Work();
  // Phases blocks side by side on this thread (Phase_blocks_stream): first
  // the given job (claimed, kRunning) when there is one, then queued ones as
  // places free up, until none is queued or the job `until` (when given) is
  // done. Marks each job done as soon as its phasing is ready.
  void Phase_stream(JobPtr first, const JobPtr& until);
  // The next queued job, claimed (kRunning); null when none is queued.
  JobPtr Claim_queued();

  const AlleleMatrix& working_;
  std::mutex mutex_;
  std::condition_variable queued_;       // a job was queued, or the pool stops
  std::condition_variable done_;         // a job was done
  std::deque<JobPtr> queue_;             // jobs in the order they were started
  std::map<uint64_t, JobPtr> jobs_;      // started jobs not taken yet, by (first, last)
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace qm
