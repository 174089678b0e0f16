/*
 * Stores each progress change and hands the whole Progress to the listener on the calling thread,
 * before the call returns; without a listener the values are still kept.
 */
#include "host/framework/track_cancel.h"

namespace mbx::host::framework {

void TrackCancel::StartProgress(std::string label, std::int64_t total) {
  progress_ = {std::move(label), 0, total};
  Report();
}

void TrackCancel::StepProgress(std::int64_t steps) {
  progress_.position += steps;
  Report();
}

void TrackCancel::SetPosition(std::int64_t position) {
  progress_.position = position;
  Report();
}

void TrackCancel::Report() {
  if (listener_) listener_(progress_);
}

}  // namespace mbx::host::framework
