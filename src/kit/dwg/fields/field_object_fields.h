#pragma once

// The own fields of the objects behind texts with fields: a field (its evaluator, its code with the fields and
// objects it names, how and when it is evaluated, and the value it last gave) and the drawing's list of fields. A
// field hangs from the extension dictionary of the text that shows it, or from the field whose code holds it.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/table_content_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

struct FieldFields {
  static constexpr bool kNeedsWhatItNames = true;  // a field means nothing without the fields it owns
  struct Child {
    StoredText key;
    TableValue value;
  };
  StoredText evaluator, code;
  std::vector<std::uint64_t> children, objects;  ///< the fields it owns, and the objects its code names
  StoredText format;                             ///< before 2007; from then on the value holds its format
  std::uint32_t evaluationOptions = 0, filingOptions = 0, state = 0, evaluationStatus = 0, errorCode = 0;
  StoredText errorMessage;
  TableValue value;
  StoredText valueText;
  std::uint32_t valueTextLength = 0;
  std::vector<Child> childValues;

  template <class A>
  void Fields(A& a) {
    a.T(evaluator), a.T(code);
    std::uint32_t count = static_cast<std::uint32_t>(children.size());
    a.Count(count, 0);
    if (a.Reading()) children.assign(count, 0);
    count = static_cast<std::uint32_t>(objects.size());
    a.Count(count, 0);
    if (a.Reading()) objects.assign(count, 0);
    if (!AtLeast(a.V(), Version::R2007)) a.T(format);
    a.BL(evaluationOptions), a.BL(filingOptions), a.BL(state), a.BL(evaluationStatus), a.BL(errorCode);
    a.T(errorMessage), value.Fields(a), a.T(valueText), a.BL(valueTextLength);
    count = static_cast<std::uint32_t>(childValues.size());
    a.Count(count, 8);  // a key and a value's type at the least
    if (a.Reading()) childValues.resize(count);
    for (Child& c : childValues) a.T(c.key), c.value.Fields(a);
  }
  template <class A>
  void Handles(A& a) {
    a.HandleCount(static_cast<std::uint32_t>(children.size() + objects.size()));
    for (std::uint64_t& h : children) a.H(h, RefCode::HardOwner);
    for (std::uint64_t& h : objects) a.H(h, RefCode::SoftPointer);
  }
  /// Its values take the form of the version written. A field whose format, value or named objects that version
  /// cannot hold is left out, with the text it showed kept by the text itself.
  void Translate(const KindTranslation& t) {
    if (AtLeast(t.to, Version::R2007) && !AtLeast(t.from, Version::R2007) && !format.value.empty()) {
      throw NotHeld(fmt::format("the field {:X} has the format \"{}\", which a DWG {} field keeps otherwise", t.handle,
                                format.value, VersionName(t.to)));
    }
    if (!AtLeast(t.to, Version::R2007)) format.otherEnd = false;
    if (AtLeast(t.from, Version::R2007) && !AtLeast(t.to, Version::R2007)) {
      // Before 2007 a value has no flags or text it shows, and the field keeps that text beside its value: a value
      // that shows it, or shows nothing yet, loses nothing without them.
      std::vector<TableValue*> values = {&value};
      for (Child& c : childValues) values.push_back(&c.value);
      for (TableValue* v : values) {
        const std::string own = v->type == TableValue::kString ? v->Text(true, t.codePage) : std::string();
        if (v->shown.value.empty() || v->shown == valueText || v->shown.value == own) v->shown = {own, false};
        if ((v->flags & 1) == 0) {
          v->flags = 2;
        } else if (v->type == TableValue::kUnknown) {
          v->flags = 2, v->whole = 0;  // a field not yet evaluated: an empty value of no type, stored as a zero
        } else {
          v->flags = 1;
        }
      }
    }
    try {
      value.Translate(t, false);
      for (Child& c : childValues) c.value.Translate(t, false);
    } catch (const std::runtime_error& e) {
      throw NotHeld(e.what());
    }
    if (AtLeast(t.to, Version::R2007) && !AtLeast(t.from, Version::R2007)) {
      // A value of no type that holds a zero is one not yet evaluated, which 2007 gives as empty and without data.
      std::vector<TableValue*> values = {&value};
      for (Child& c : childValues) values.push_back(&c.value);
      for (TableValue* v : values) {
        if (v->type == TableValue::kUnknown && v->whole == 0) v->flags = 3;
      }
    }
    for (const std::uint64_t h : children) {
      if (!t.written(h)) throw NotHeld(fmt::format("the field {:X} owns a field that is left out", t.handle));
    }
    std::erase_if(objects, [&](std::uint64_t h) { return h != 0 && !t.written(h); });
  }
};

/// The drawing's list of its fields.
struct FieldListFields {
  bool unknown = false;
  std::vector<std::uint64_t> fields;

  template <class A>
  void Fields(A& a) {
    std::uint32_t count = static_cast<std::uint32_t>(fields.size());
    a.Count(count, 0);
    if (a.Reading()) fields.assign(count, 0);
    a.B(unknown);
  }
  template <class A>
  void Handles(A& a) {
    a.HandleCount(static_cast<std::uint32_t>(fields.size()));
    for (std::uint64_t& h : fields) a.H(h, RefCode::SoftPointer);
  }
  void Translate(const KindTranslation& t) {
    std::erase_if(fields, [&](std::uint64_t h) { return !t.written(h); });
  }
};

}  // namespace mbx::kit::dwg
