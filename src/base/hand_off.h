#pragma once
// Handing batches of work from one producing thread to one consuming thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace mbx {

/// A bounded queue between one producer and one consumer that also carries how the producer ended. The producer
/// blocks while `capacity` batches wait, so memory stays flat however much is produced. The consumer takes batches
/// until the producer has finished and the queue is empty, then learns whether the producer failed. A consumer
/// that gives up abandons the queue: the producer's next Push answers false, and it should stop.
template <typename Batch>
class HandOff {
 public:
  explicit HandOff(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  /// Queues a batch; false, with the batch dropped, once the consumer has abandoned the queue.
  bool Push(Batch batch) {
    std::unique_lock lock(mutex_);
    spaceFree_.wait(lock, [&] { return abandoned_ || queue_.size() < capacity_; });
    if (abandoned_) return false;
    queue_.push_back(std::move(batch));
    lock.unlock();
    itemReady_.notify_one();
    return true;
  }

  /// The producer has nothing more; `error` is how it failed, if it did.
  void Finish(std::exception_ptr error = nullptr) {
    {
      std::scoped_lock lock(mutex_);
      finished_ = true;
      error_ = std::move(error);
    }
    itemReady_.notify_one();
  }

  /// The next batch, waiting for it; nothing once the producer has finished and every batch is taken. Rethrows the
  /// producer's failure then.
  std::optional<Batch> Pop() {
    std::unique_lock lock(mutex_);
    itemReady_.wait(lock, [&] { return finished_ || !queue_.empty(); });
    if (queue_.empty()) {
      if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
      return std::nullopt;
    }
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    spaceFree_.notify_one();
    return batch;
  }

  /// The consumer takes nothing more: waiting batches are dropped and the producer is released.
  void Abandon() {
    {
      std::scoped_lock lock(mutex_);
      abandoned_ = true;
      queue_.clear();
    }
    spaceFree_.notify_one();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable itemReady_;
  std::condition_variable spaceFree_;
  std::deque<Batch> queue_;
  bool finished_ = false;
  bool abandoned_ = false;
  std::exception_ptr error_;
};

}  // namespace mbx
