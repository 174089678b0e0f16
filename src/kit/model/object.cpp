/*
 * Copies an object's common data and manages its optional extras, which FindXData leaves uncreated
 * and SetXData creates through Extras(). Copies are deep, so two objects do not come to share one
 * extras block by copying. Extended data is searched from the front, and the first application
 * name that matches without regard to case counts.
 */
#include "kit/model/object.h"

#include "base/utf8.h"

namespace mbx::kit {

ObjectBase::ObjectBase(const ObjectBase& other)
    : handle(other.handle),
      owner(other.owner),
      erased(other.erased),
      extras(other.extras ? std::make_unique<ObjectExtras>(*other.extras) : nullptr) {}

ObjectBase& ObjectBase::operator=(const ObjectBase& other) {
  if (this != &other) {
    handle = other.handle;
    owner = other.owner;
    erased = other.erased;
    extras = other.extras ? std::make_unique<ObjectExtras>(*other.extras) : nullptr;
  }
  return *this;
}

ObjectExtras& ObjectBase::Extras() {
  if (!extras) extras = std::make_unique<ObjectExtras>();
  return *extras;
}

const XData* ObjectBase::FindXData(std::string_view application) const {
  if (!extras) return nullptr;
  for (const XData& data : extras->xdata) {
    if (EqualsNoCase(data.application, application)) return &data;
  }
  return nullptr;
}

// FindXData returns a pointer into this list, so a pointer obtained earlier may dangle after this
// call.
void ObjectBase::SetXData(XData data) {
  auto& list = Extras().xdata;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (EqualsNoCase(it->application, data.application)) {
      if (data.items.empty()) {
        list.erase(it);
      } else {
        *it = std::move(data);
      }
      // Erasing has invalidated the iterator, so the loop must not go on.
      return;
    }
  }
  if (!data.items.empty()) list.push_back(std::move(data));
}

}  // namespace mbx::kit
