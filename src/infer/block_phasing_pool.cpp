#include "infer/block_phasing_pool.h"

#include <new>
#include <system_error>
#include <utility>

namespace qm {

namespace {

uint64_t Key(uint32_t first, uint32_t last) { return (uint64_t{first} << 32) | last; }

// The engine's part of a block; a block that exhausts memory is reported by
// its finishing, in order, as the one-thread run reports it.
BlockPhasing Phase_safely(uint32_t first, uint32_t last, const AlleleMatrix& working) {
  try {
    return Phase_block(first, last, working);
  } catch (const std::bad_alloc&) {
    return BlockPhasing{};
  }
}

// Blocks phased side by side; when memory runs out, each is phased again
// alone, so that only a block that exhausts it alone is reported.
std::vector<BlockPhasing> Phase_group_safely(std::span<const BlockSpan> blocks,
                                             const AlleleMatrix& working) {
  if (blocks.size() > 1) {
    try {
      return Phase_blocks(blocks, working);
    } catch (const std::bad_alloc&) {
    }
  }
  std::vector<BlockPhasing> result;
  for (const BlockSpan& block : blocks) result.push_back(Phase_safely(block.first, block.last, working));
  return result;
}

}  // namespace

BlockPhasingPool::BlockPhasingPool(const AlleleMatrix& working, unsigned threadCount)
    : working_(working) {
  // A system that refuses a further thread leaves the work to those made
  // (the calling thread at least): the results are the same.
  for (unsigned t = 1; t < threadCount; ++t) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

BlockPhasingPool::~BlockPhasingPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BlockPhasingPool::start(uint32_t first, uint32_t last) {
  auto job = std::make_shared<Job>();
  job->first = first;
  job->last = last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
    jobs_[Key(first, last)] = job;
  }
  queued_.notify_one();
}

BlockPhasingPool::JobPtr BlockPhasingPool::Claim_queued() {
  while (!queue_.empty()) {
    JobPtr job = std::move(queue_.front());
    queue_.pop_front();
    if (job->state == JobState::kQueued) {
      job->state = JobState::kRunning;
      return job;
    }
  }
  return nullptr;
}

void BlockPhasingPool::Claim_more(std::vector<JobPtr>& group) {
  while (group.size() < kGroupSize) {
    JobPtr job = Claim_queued();
    if (!job) return;
    group.push_back(std::move(job));
  }
}

void BlockPhasingPool::Run(std::vector<JobPtr>& group, std::unique_lock<std::mutex>& lock) {
  std::vector<BlockSpan> blocks;
  for (const JobPtr& job : group) blocks.push_back({job->first, job->last});
  lock.unlock();
  std::vector<BlockPhasing> results = Phase_group_safely(blocks, working_);
  lock.lock();
  for (size_t i = 0; i < group.size(); ++i) {
    group[i]->result = std::move(results[i]);
    group[i]->state = JobState::kDone;
  }
  group.clear();
  done_.notify_all();
}

void BlockPhasingPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<JobPtr> group;
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Claim_more(group);
    if (!group.empty()) Run(group, lock);
  }
}

BlockPhasing BlockPhasingPool::take(uint32_t first, uint32_t last) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = jobs_.find(Key(first, last));
  if (found == jobs_.end()) {
    lock.unlock();
    return Phase_safely(first, last, working_);
  }
  const JobPtr job = found->second;
  jobs_.erase(found);
  std::vector<JobPtr> group;
  if (job->state == JobState::kQueued) {
    job->state = JobState::kRunning;
    group.push_back(job);
    Claim_more(group);
    Run(group, lock);
  }
  while (job->state != JobState::kDone) {
    Claim_more(group);
    if (!group.empty()) {
      Run(group, lock);
    } else {
      done_.wait(lock, [&] { return job->state == JobState::kDone || !queue_.empty(); });
    }
  }
  return std::move(job->result);
}

}  // namespace qm
