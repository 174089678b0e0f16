/*
 * Stores a run's messages in order and answers questions about their severity. The four typed
 * methods all go through Add, which is the one place that stores a message and calls the listener.
 */
#include "host/framework/messages.h"

#include <algorithm>

#include "host/geodata/geodata_error.h"

namespace mbx::host::framework {

void GPMessages::AddMessage(std::string text) { Add({MessageType::Informative, 0, std::move(text)}); }
void GPMessages::AddWarning(std::string text) { Add({MessageType::Warning, 0, std::move(text)}); }
void GPMessages::AddError(std::int32_t code, std::string text) { Add({MessageType::Error, code, std::move(text)}); }
void GPMessages::AddAbort(std::string text) { Add({MessageType::Abort, 0, std::move(text)}); }

void GPMessages::Add(GPMessage message) {
  messages_.push_back(std::move(message));
  // The listener gets the stored element, because the argument has been moved from. The reference
  // holds until the list changes, so a listener that keeps the message must copy it.
  if (listener_) listener_(messages_.back());
}

bool GPMessages::HasError() const {
  return std::any_of(messages_.begin(), messages_.end(), [](const GPMessage& message) {
    return message.type == MessageType::Error || message.type == MessageType::Abort;
  });
}

bool GPMessages::HasOnlyRefusals() const {
  const auto refusal = [](const GPMessage& message) {
    if (message.type != MessageType::Error && message.type != MessageType::Abort) return true;
    const auto code = static_cast<Status>(message.code);
    // An abort is never a refusal, whatever its code.
    return message.type == MessageType::Error && (code == geodata::kOutputExists || code == geodata::kValueRefused);
  };
  // HasError is needed because all_of is also true for a list without errors.
  return HasError() && std::all_of(messages_.begin(), messages_.end(), refusal);
}

bool GPMessages::HasWarning() const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [](const GPMessage& message) { return message.type == MessageType::Warning; });
}

}  // namespace mbx::host::framework
