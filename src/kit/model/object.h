#pragma once
// What every drawing object carries: its handle, its owner, and what the model keeps for it without understanding.
#include <memory>
#include <string>
#include <vector>

#include "kit/model/handle.h"
#include "kit/model/tag.h"
#include "kit/model/xdata.h"

namespace mbx::kit {

/// Data of an object beyond its own fields. Most objects have none, so it lives behind a pointer: a drawing of
/// 200,000 small entities must not pay for empty vectors in each.
struct ObjectExtras {
  std::vector<Handle> reactors;  ///< Objects notified of changes ({ACAD_REACTORS).
  Handle extensionDictionary;    ///< The object's own dictionary ({ACAD_XDICTIONARY).
  std::vector<XData> xdata;      ///< Extended data, by application, in file order.
  /// Tags read that no field took, each run headed by the subclass marker (code 100) it was read under, so that a
  /// writer puts it back where it came from. Application groups (code 102) other than the two above are kept here.
  TagList unknownTags;

  bool Empty() const { return reactors.empty() && !extensionDictionary && xdata.empty() && unknownTags.empty(); }
};

/// The common part of entities, table records and non-graphical objects.
struct ObjectBase {
  Handle handle;
  Handle owner;
  bool erased = false;
  std::unique_ptr<ObjectExtras> extras;

  ObjectBase() = default;
  ObjectBase(const ObjectBase& other);
  ObjectBase& operator=(const ObjectBase& other);
  ObjectBase(ObjectBase&&) noexcept = default;
  ObjectBase& operator=(ObjectBase&&) noexcept = default;
  ~ObjectBase() = default;

  ObjectExtras& Extras();  ///< Creates the extras on first use.
  const std::vector<XData>* XDataList() const { return extras ? &extras->xdata : nullptr; }
  /// The extended data of one application, case-blind, or null.
  const XData* FindXData(std::string_view application) const;
  /// Replaces the data of `data.application`, or appends it; an empty item list removes it.
  void SetXData(XData data);
};

}  // namespace mbx::kit
