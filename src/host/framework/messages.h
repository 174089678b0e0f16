#pragma once

// The message sink of a run: information, warnings and errors in the order a tool writes them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mbx::host::framework {

enum class MessageType { Informative = 0, Warning = 1, Error = 2, Abort = 3 };

struct GPMessage {
  MessageType type = MessageType::Informative;
  std::int32_t code = 0;  ///< errors carry one (the failing status, or a tool's own number)
  std::string text;
};

/// Collects a run's messages. A listener, when set, sees each message as it is added, so that a long run reports as
/// it goes; the list is kept either way so that the final checks can ask whether an error was written.
class GPMessages {
 public:
  using Listener = std::function<void(const GPMessage&)>;

  GPMessages() = default;
  explicit GPMessages(Listener listener) : listener_(std::move(listener)) {}

  void AddMessage(std::string text);
  void AddWarning(std::string text);
  void AddError(std::int32_t code, std::string text);
  void AddAbort(std::string text);
  void Add(GPMessage message);

  bool HasError() const;
  bool HasWarning() const;
  /// True when there are errors and every one refuses a value before the run changed anything (an output that
  /// exists, a value refused): what a command reports as refused values, not as a failed run.
  bool HasOnlyRefusals() const;
  const std::vector<GPMessage>& Messages() const { return messages_; }
  void Clear() { messages_.clear(); }

 private:
  Listener listener_;
  std::vector<GPMessage> messages_;
};

}  // namespace mbx::host::framework
