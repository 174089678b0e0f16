#pragma once

// The own fields of the plain non-graphical objects that a save in another version carries across: dictionaries,
// variables, extension records, groups, draw orders and raster settings. Each list is checked against every object
// of its kind in the real drawings, read and written again in its own version.

#include <cstdint>
#include <string>
#include <vector>

#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// The entries of a dictionary of the file as a save in another version writes them: those of objects not written
/// are left out, and those a newer version needs are added.
inline void CarryEntries(DictionaryFields& d, const KindTranslation& t) {
  std::vector<std::string> names;
  std::vector<std::uint64_t> items;
  std::vector<std::uint8_t> codes;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i] != 0 && !t.written(d.items[i])) continue;
    names.push_back(d.names[i]), items.push_back(d.items[i]), codes.push_back(d.codes[i]);
  }
  if (const auto added = t.addedEntries.find(t.handle); added != t.addedEntries.end()) {
    const std::uint8_t code = codes.empty() ? static_cast<std::uint8_t>(RefCode::SoftOwner) : codes.front();
    for (const auto& [name, item] : added->second) names.push_back(name), items.push_back(item), codes.push_back(code);
  }
  d.names = std::move(names), d.items = std::move(items), d.codes = std::move(codes);
}

struct CarriedDictionaryFields : DictionaryFields {
  void Translate(const KindTranslation& t) { CarryEntries(*this, t); }
};

struct CarriedDictionaryWithDefaultFields : DictionaryWithDefaultFields {
  void Translate(const KindTranslation& t) {
    CarryEntries(*this, t);
    if (defaultEntry != 0 && !t.written(defaultEntry)) defaultEntry = items.empty() ? 0 : items.front();
  }
};

/// A named variable of the drawing, kept as its text.
struct DictionaryVarFields {
  std::uint8_t schema = 0;
  std::string value;
  template <class A>
  void Fields(A& a) {
    a.RC(schema), a.T(value);
  }
};

/// One value of an extension record: its group code and the value in the form the code gives it.
struct XrecordItem {
  enum class Form : std::uint8_t { Text, Point, Real, Int8, Int16, Int32, Int64, Handle, Binary };
  std::int16_t code = 0;
  Form form = Form::Text;
  std::vector<std::uint8_t> bytes;  ///< the value as stored: numbers little-endian, binary data as it is
  // Texts: before 2007 the bytes of the drawing's code page and their code page byte, from 2007 on UTF-16.
  std::uint8_t codePage = 0;
  std::u16string wide;
  bool isWide = false;

  static Form FormOf(int code);
};

/// Decodes the values of an extension record; throws when a code is not one a record holds or the values overrun.
std::vector<XrecordItem> DecodeXrecord(const std::vector<std::uint8_t>& data, bool wideTexts);
/// Encodes them, with texts in the form of the version: each text changes form only when it must.
std::vector<std::uint8_t> EncodeXrecord(const std::vector<XrecordItem>& items, bool wideTexts, int windowsCodePage,
                                        std::uint8_t dwgCodePage);

/// An extension record: values by group code, then the objects it names.
struct XrecordFields {
  struct Ref {
    std::uint8_t code = 0;
    std::uint64_t handle = 0;
  };
  std::vector<std::uint8_t> data;
  std::uint16_t cloning = 1;
  std::vector<Ref> refs;

  template <class A>
  void Fields(A& a) {
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    a.Count(size, 8);
    a.Bytes(data, size);
    if (AtLeast(a.V(), Version::R2000)) a.BS(cloning);
  }
  template <class A>
  void Handles(A& a) {
    if (a.Reading()) {
      refs.clear();
      while (a.MoreHandles()) {
        Ref r;
        a.AnyH(r.code, r.handle);
        refs.push_back(r);
      }
    } else {
      for (Ref& r : refs) a.AnyH(r.code, r.handle);
    }
  }
  void Translate(const KindTranslation& t);
};

/// A named or anonymous selection of entities.
struct GroupFields {
  std::string description;
  std::uint16_t unnamed = 0, selectable = 1;
  std::vector<std::uint64_t> entities;
  template <class A>
  void Fields(A& a) {
    a.T(description), a.BS(unnamed), a.BS(selectable);
    std::uint32_t count = static_cast<std::uint32_t>(entities.size());
    a.Count(count, 0);
    if (a.Reading()) entities.assign(count, 0);
  }
  template <class A>
  void Handles(A& a) {
    a.HandleCount(static_cast<std::uint32_t>(entities.size()));
    for (std::uint64_t& h : entities) a.H(h, RefCode::HardPointer);
  }
  void Translate(const KindTranslation& t) {
    std::erase_if(entities, [&](std::uint64_t h) { return !t.written(h); });
  }
};

/// The drawing order of a block: for each entity, the handle it sorts as.
struct SortEntsTableFields {
  std::vector<std::uint64_t> sortHandles, entities;
  std::uint64_t block = 0;
  template <class A>
  void Fields(A& a) {
    std::uint32_t count = static_cast<std::uint32_t>(entities.size());
    a.Count(count, 8);
    if (a.Reading()) sortHandles.assign(count, 0), entities.assign(count, 0);
    for (std::uint64_t& h : sortHandles) a.DataH(h);
  }
  template <class A>
  void Handles(A& a) {
    a.H(block, RefCode::SoftPointer);
    a.HandleCount(static_cast<std::uint32_t>(entities.size()));
    for (std::uint64_t& h : entities) a.H(h, RefCode::SoftPointer);
  }
  void Translate(const KindTranslation& t) {
    std::vector<std::uint64_t> sorts, kept;
    for (std::size_t i = 0; i < entities.size(); ++i) {
      if (!t.written(entities[i])) continue;
      sorts.push_back(sortHandles[i]), kept.push_back(entities[i]);
    }
    sortHandles = std::move(sorts), entities = std::move(kept);
  }
};

/// How images are framed and shown.
struct RasterVariablesFields {
  std::uint32_t classVersion = 0;
  std::uint16_t frame = 1, quality = 1, units = 0;
  template <class A>
  void Fields(A& a) {
    a.BL(classVersion), a.BS(frame), a.BS(quality), a.BS(units);
  }
};

/// An object of no fields of its own, such as a plot style's placeholder.
struct BareObjectFields {
  template <class A>
  void Fields(A&) {}
};

}  // namespace mbx::kit::dwg
