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

void BlockPhasingPool::Phase_stream(JobPtr first, const JobPtr& until) {
  // The jobs this stream took, in the order it took them; the one being
  // taken is held apart until it is among them.
  std::vector<JobPtr> taken;
  JobPtr taking;
  const auto next = [&](BlockSpan& span) {
    if (first) {
      taking = std::move(first);
    } else {
      std::lock_guard<std::mutex> lock(mutex_);
      // With workers the calling thread returns to the partition as soon as
      // its block is done. Alone it goes on with the queued blocks, so that
      // the stream keeps several blocks side by side instead of finishing
      // its last ones one by one at every block taken.
      if (until && until->state == JobState::kDone && !workers_.empty()) return false;
      taking = Claim_queued();
    }
    if (!taking) return false;
    span = BlockSpan{taking->first, taking->last};
    taken.push_back(taking);
    taking.reset();
    return true;
  };
  const auto done = [&](size_t index, BlockPhasing phasing) {
    std::lock_guard<std::mutex> lock(mutex_);
    taken[index]->result = std::move(phasing);
    taken[index]->state = JobState::kDone;
    done_.notify_all();
  };
  try {
    Phase_blocks_stream(next, done, working_);
  } catch (const std::bad_alloc&) {
    // Memory ran out with several blocks in the engine: each block not done
    // is phased again alone, so that only a block that exhausts it alone is
    // reported (by its finishing). The given job counts among them even when
    // the stream failed before it took it: take waits for it to be done.
    if (first) taken.push_back(std::move(first));
    for (size_t index = 0; index < taken.size(); ++index) {
      bool open = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        open = taken[index]->state != JobState::kDone;
      }
      if (open) done(index, Phase_safely(taken[index]->first, taken[index]->last, working_));
    }
    // A job claimed (or handed in) that memory ran out before the stream
    // held is phased alone too: its taker waits for it to be done.
    for (JobPtr* held : {&first, &taking}) {
      if (!*held) continue;
      BlockPhasing phasing = Phase_safely((*held)->first, (*held)->last, working_);
      std::lock_guard<std::mutex> lock(mutex_);
      (*held)->result = std::move(phasing);
      (*held)->state = JobState::kDone;
      done_.notify_all();
    }
  }
}

void BlockPhasingPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    lock.unlock();
    Phase_stream(nullptr, nullptr);
    lock.lock();
  }
}

bool BlockPhasingPool::running(uint32_t first, uint32_t last) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = jobs_.find(Key(first, last));
  return found != jobs_.end() && found->second->state == JobState::kRunning;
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
  // This thread phases the block (with queued ones beside it) when no
  // worker has begun it, and queued blocks while a worker still runs it.
  while (job->state != JobState::kDone) {
    JobPtr start;
    if (job->state == JobState::kQueued) {
      job->state = JobState::kRunning;
      start = job;
    }
    if (start || !queue_.empty()) {
      lock.unlock();
      Phase_stream(std::move(start), job);
      lock.lock();
    } else {
      done_.wait(lock, [&] { return job->state == JobState::kDone || !queue_.empty(); });
    }
  }
  return std::move(job->result);
}

}  // namespace qm
