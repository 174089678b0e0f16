#include "host/framework/messages.h"

#include <algorithm>

namespace mbx::host::framework {

void GPMessages::AddMessage(std::string text) { Add({MessageType::Informative, 0, std::move(text)}); }
void GPMessages::AddWarning(std::string text) { Add({MessageType::Warning, 0, std::move(text)}); }
void GPMessages::AddError(std::int32_t code, std::string text) { Add({MessageType::Error, code, std::move(text)}); }
void GPMessages::AddAbort(std::string text) { Add({MessageType::Abort, 0, std::move(text)}); }

void GPMessages::Add(GPMessage message) {
  messages_.push_back(std::move(message));
  if (listener_) listener_(messages_.back());
}

bool GPMessages::HasError() const {
  return std::any_of(messages_.begin(), messages_.end(), [](const GPMessage& message) {
    return message.type == MessageType::Error || message.type == MessageType::Abort;
  });
}

bool GPMessages::HasWarning() const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [](const GPMessage& message) { return message.type == MessageType::Warning; });
}

}  // namespace mbx::host::framework
