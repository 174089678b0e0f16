#pragma once

// The cancel tracker and progress of a run.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "host/core/status.h"

namespace mbx::host::framework {

/// Progress of a long step: a position out of a total, with a label.
struct Progress {
  std::string label;
  std::int64_t position = 0;
  std::int64_t total = 0;  ///< 0: unknown
};

/// A run asks the tracker between units of work whether to go on. Cancelling is the only thing that may happen from
/// outside the run's thread (a signal handler sets it, a run's second thread asks it), so the flag is a lock-free
/// atomic and nothing else is shared.
class TrackCancel {
 public:
  using ProgressListener = std::function<void(const Progress&)>;

  TrackCancel() = default;
  explicit TrackCancel(ProgressListener listener) : listener_(std::move(listener)) {}

  /// Status::Ok to go on, Status::False once cancelled.
  Status Continue() const { return cancelled_.load(std::memory_order_relaxed) ? Status::False : Status::Ok; }
  bool ContinueRun() const { return Continue() == Status::Ok; }
  /// Safe to call from a signal handler.
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  void Reset() { cancelled_.store(false, std::memory_order_relaxed); }

  void SetProgressListener(ProgressListener listener) { listener_ = std::move(listener); }
  /// Whether anyone listens to the progress: a total that costs a pass of its own is worth counting only then.
  bool ShowsProgress() const { return static_cast<bool>(listener_); }
  void StartProgress(std::string label, std::int64_t total);
  void StepProgress(std::int64_t steps = 1);
  void SetPosition(std::int64_t position);

 private:
  void Report();
  std::atomic<bool> cancelled_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  ProgressListener listener_;
  Progress progress_;
};

/// Whether a run goes on: with no tracker it always does.
inline bool GoesOn(const TrackCancel* tracker) { return tracker == nullptr || tracker->ContinueRun(); }

}  // namespace mbx::host::framework
