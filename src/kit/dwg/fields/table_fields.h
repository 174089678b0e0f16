#pragma once

// The own fields of symbol tables, their records and dictionaries.

#include <cstdint>
#include <string>
#include <vector>

#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// A table's control object: its records, and for some tables records outside the count.
struct ControlFields {
  std::vector<std::uint64_t> entries;
  std::uint64_t extra[2] = {0, 0};  ///< Block table: model and paper space; linetypes: ByBlock and ByLayer.
  int extraCount = 0;
  /// The dimension style table from 2000 on counts, in a byte after its entries, objects it owns beside them.
  bool countsOwned = false;
  std::vector<std::uint64_t> owned;

  template <class A>
  void Fields(A& a) {
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    a.Count(count, 0);
    if (a.Reading()) entries.assign(count, 0);
    if (countsOwned && AtLeast(a.V(), Version::R2000)) {
      std::uint8_t ownedCount = static_cast<std::uint8_t>(owned.size());
      a.RC(ownedCount);
      if (a.Reading()) owned.assign(ownedCount, 0);
    }
  }
  template <class A>
  void Handles(A& a) {
    a.HandleCount(static_cast<std::uint32_t>(entries.size() + owned.size()));
    for (std::uint64_t& h : entries) a.H(h, RefCode::SoftOwner);
    for (int i = 0; i < extraCount; ++i) a.H(extra[i], RefCode::HardOwner);
    for (std::uint64_t& h : owned) a.H(h, RefCode::HardOwner);
  }
};

/// What every table record starts with.
struct RecordFields {
  std::string name;
  bool flag64 = false;
  std::uint16_t xrefIndex = 0;
  bool xrefDependent = false;
  std::uint64_t xrefBlock = 0;

  template <class A>
  void Fields(A& a) {
    a.T(name);
    if (AtLeast(a.V(), Version::R2007)) {
      // From 2007 on one short holds the flags: 64 referenced, 256 dependent on an external reference. Real files
      // leave 64 unset in every record, and a reader that reads the 2000 layout here stays in step only then.
      std::uint16_t packed = static_cast<std::uint16_t>(((a.Reading() && flag64) ? 64 : 0) | (xrefDependent ? 256 : 0));
      a.BS(packed);
      if (a.Reading()) flag64 = packed & 64, xrefDependent = packed & 256;
      return;
    }
    a.B(flag64), a.BS(xrefIndex), a.B(xrefDependent);
  }
};

/// The lighting that a view record, a viewport record and a paper-space viewport hold from 2007 on.
struct ViewLighting {
  bool defaultLights = true;
  std::uint8_t type = 1;
  double brightness = 0, contrast = 0;
  Colour ambient{0, 0xC2333333u, {}, {}, std::uint16_t{0}};  ///< a dark grey, as 2007 files hold it

  template <class A>
  void Fields(A& a) {
    a.B(defaultLights), a.RC(type), a.BD(brightness), a.BD(contrast), a.CMC(ambient);
  }
  /// Whether it is the lighting that a 2007 file gives a view of an older drawing, which an older version therefore
  /// loses nothing of.
  bool IsDefault() const {
    const ViewLighting plain;
    return defaultLights == plain.defaultLights && type == plain.type && brightness == plain.brightness &&
           contrast == plain.contrast && ambient == plain.ambient;
  }
};

struct LayerFields : RecordFields {
  std::uint16_t flags = 0;  ///< 1 frozen, 2 off, 4 frozen in new viewports, 8 locked, 16 plotted; lineweight in 5-9.
  Colour colour;
  std::uint64_t plotStyle = 0, material = 0, linetype = 0;

  template <class A>
  void Fields(A& a) {
    RecordFields::Fields(a);
    if (!AtLeast(a.V(), Version::R2000)) {
      // The second bit is clear in every shown layer of real files: it says off, not on.
      bool frozen = flags & 1, off = flags & 2, frozenNew = flags & 4, locked = flags & 8;
      a.B(frozen), a.B(off), a.B(frozenNew), a.B(locked);
      if (a.Reading()) {
        flags =
            static_cast<std::uint16_t>((frozen ? 1 : 0) | (off ? 2 : 0) | (frozenNew ? 4 : 0) | (locked ? 8 : 0) | 16);
      }
    } else {
      a.BS(flags);
    }
    a.CMC(colour);
  }
  template <class A>
  void Handles(A& a) {
    a.H(xrefBlock, RefCode::HardPointer);
    if (AtLeast(a.V(), Version::R2000)) a.H(plotStyle, RefCode::HardPointer);
    if (AtLeast(a.V(), Version::R2007)) a.H(material, RefCode::HardPointer);
    a.H(linetype, RefCode::HardPointer);
  }
};

struct StyleFields : RecordFields {
  bool vertical = false, shapeFile = false;
  double fixedHeight = 0, widthFactor = 1, oblique = 0, lastHeight = 0.2;
  std::uint8_t generation = 0;
  std::string font = "txt", bigFont;

  template <class A>
  void Fields(A& a) {
    RecordFields::Fields(a);
    a.B(vertical), a.B(shapeFile), a.BD(fixedHeight), a.BD(widthFactor), a.BD(oblique), a.RC(generation);
    a.BD(lastHeight), a.T(font), a.T(bigFont);
  }
  template <class A>
  void Handles(A& a) {
    a.H(xrefBlock, RefCode::HardPointer);
  }
};

struct AppIdFields : RecordFields {
  std::uint8_t unknown = 0;
  template <class A>
  void Fields(A& a) {
    RecordFields::Fields(a);
    a.RC(unknown);
  }
  template <class A>
  void Handles(A& a) {
    a.H(xrefBlock, RefCode::HardPointer);
  }
};

struct LinetypeFields : RecordFields {
  struct Dash {
    double length = 0, offsetX = 0, offsetY = 0, scale = 1, rotation = 0;
    std::uint16_t shapeNumber = 0, shapeFlags = 0;
    std::uint64_t style = 0;
  };
  std::string description;
  double patternLength = 0;
  std::uint8_t alignment = 'A';
  std::vector<Dash> dashes;
  std::vector<std::uint8_t> textArea;  ///< The texts of complex dashes, as stored.

  template <class A>
  void Fields(A& a) {
    RecordFields::Fields(a);
    a.T(description), a.BD(patternLength), a.RC(alignment);
    std::uint8_t count = static_cast<std::uint8_t>(dashes.size());
    a.RC(count);
    if (a.Reading()) dashes.resize(count);
    bool hasText = false;
    for (Dash& d : dashes) {
      a.BD(d.length), a.BS(d.shapeNumber), a.RD(d.offsetX), a.RD(d.offsetY), a.BD(d.scale), a.BD(d.rotation);
      a.BS(d.shapeFlags);
      if (d.shapeFlags & 2) hasText = true;
    }
    // Before 2007 the text area is always there; from 2007 on only when a dash has text.
    const std::size_t areaSize = !AtLeast(a.V(), Version::R2007) ? 256 : (hasText ? 512 : 0);
    if (a.Reading()) textArea.assign(areaSize, 0);
    textArea.resize(areaSize, 0);
    for (std::uint8_t& byte : textArea) a.RC(byte);
  }
  template <class A>
  void Handles(A& a) {
    a.H(xrefBlock, RefCode::HardPointer);
    for (Dash& d : dashes) a.H(d.style, RefCode::HardPointer);
  }
};

struct BlockHeaderFields : RecordFields {
  bool anonymous = false, hasAttributes = false, isXref = false, isOverlay = false, loadedXref = false;
  std::uint32_t ownedCount = 0;
  Point3 basePoint;
  std::string xrefPath, description;
  std::uint32_t insertCount = 0;
  std::vector<std::uint8_t> preview;
  std::uint16_t insertUnits = 0;
  bool explodable = true;
  std::uint8_t scaling = 0;

  std::uint64_t nullHandle = 0, block = 0, endBlock = 0, layout = 0;
  std::vector<std::uint64_t> entities;  ///< From 2004 every one; before, the first and the last.
  std::vector<std::uint64_t> inserts;

  template <class A>
  void Fields(A& a) {
    RecordFields::Fields(a);
    a.B(anonymous), a.B(hasAttributes), a.B(isXref), a.B(isOverlay);
    if (AtLeast(a.V(), Version::R2000)) a.B(loadedXref);
    if (AtLeast(a.V(), Version::R2004) && !isXref && !isOverlay) {
      if (!a.Reading()) ownedCount = static_cast<std::uint32_t>(entities.size());
      a.Count(ownedCount, 0);
    }
    a.ThreeBD(basePoint), a.T(xrefPath);
    if (AtLeast(a.V(), Version::R2000)) {
      // One nonzero byte per insert, ended by a zero.
      if (a.Reading()) {
        insertCount = 0;
        for (std::uint8_t mark = 1;;) {
          a.RC(mark);
          if (mark == 0) break;
          ++insertCount;
        }
      } else {
        insertCount = static_cast<std::uint32_t>(inserts.size());
        for (std::uint32_t i = 0; i < insertCount; ++i) {
          std::uint8_t mark = 1;
          a.RC(mark);
        }
        std::uint8_t end = 0;
        a.RC(end);
      }
    }
    if (AtLeast(a.V(), Version::R2000)) {
      a.T(description);
      std::uint32_t previewSize = static_cast<std::uint32_t>(preview.size());
      a.Count(previewSize, 8);
      if (a.Reading()) preview.resize(previewSize);
      for (std::uint8_t& byte : preview) a.RC(byte);
    }
    if (AtLeast(a.V(), Version::R2007)) a.BS(insertUnits), a.B(explodable), a.RC(scaling);
  }

  template <class A>
  void Handles(A& a) {
    a.H(nullHandle, RefCode::HardPointer);
    a.H(block, RefCode::HardOwner);
    if (!isXref && !isOverlay) {
      const std::uint32_t count = AtLeast(a.V(), Version::R2004) ? ownedCount : 2;
      a.HandleCount(count);
      if (a.Reading()) entities.assign(count, 0);
      for (std::uint64_t& h : entities) {
        a.H(h, AtLeast(a.V(), Version::R2004) ? RefCode::HardOwner : RefCode::SoftPointer);
      }
    }
    a.H(endBlock, RefCode::HardOwner);
    if (AtLeast(a.V(), Version::R2000)) {
      a.HandleCount(insertCount);
      if (a.Reading()) inserts.assign(insertCount, 0);
      for (std::uint64_t& h : inserts) a.H(h, RefCode::SoftPointer);
      a.H(layout, RefCode::HardPointer);
    }
  }
};

struct DictionaryFields {
  std::uint16_t cloning = 1;
  std::uint8_t hardOwner = 0;
  std::uint8_t r14Byte = 0;  ///< what R14 keeps in place of the two above
  std::vector<std::string> names;
  std::vector<std::uint64_t> items;
  /// Each entry's reference code as read, which need not follow the hard-owner flag; an entry without one takes
  /// the flag's.
  std::vector<std::uint8_t> codes;

  template <class A>
  void Fields(A& a) {
    std::uint32_t count = static_cast<std::uint32_t>(names.size());
    a.TextCount(count);
    if (!AtLeast(a.V(), Version::R2000)) {
      a.RC(r14Byte);
    } else {
      a.BS(cloning), a.RC(hardOwner);
    }
    if (a.Reading()) names.resize(count);
    for (std::string& n : names) a.T(n);
  }
  template <class A>
  void Handles(A& a) {
    a.HandleCount(static_cast<std::uint32_t>(names.size()));
    if (a.Reading()) items.assign(names.size(), 0), codes.assign(names.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const RefCode byFlag = hardOwner ? RefCode::HardOwner : RefCode::SoftOwner;
      std::uint8_t code = i < codes.size() ? codes[i] : static_cast<std::uint8_t>(byFlag);
      a.AnyH(code, items[i]);
      if (a.Reading()) codes[i] = code;
    }
  }
};

}  // namespace mbx::kit::dwg
