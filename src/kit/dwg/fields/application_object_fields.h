#pragma once

// The own fields of objects that applications other than the drawing program keep in a drawing through classes of
// their own: a document's options and a layout's print configuration. Each keeps what it holds as one block of bytes
// that the application alone reads, after a version and flags where it has them. A class object is laid out by its
// application, which writes the same values through the same primitives in every version of the file: a count and
// raw bytes are stored alike in R14, 2000, 2004 and 2007, and neither holds a text of the file (whose form changes in
// 2007), so a list read in one version writes the object as that version's program would write it in another. One
// 2000 drawing holds these kinds, one object of each; no drawing shows either in another version.
//
// Where the bits cannot tell two primitives apart (a short and a long of the same small value are coded alike), the
// list takes what the value means: sizes of bytes are longs, as they are in extension records.

#include <cstdint>
#include <vector>

#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// Bytes that an application keeps in its own form, after their count.
struct ApplicationBytes {
  std::vector<std::uint8_t> bytes;

  template <class A>
  void Fields(A& a) {
    std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
    a.Count(size, 8);
    a.Bytes(bytes, size);
  }
};

/// A document's options as an add-on application keeps them, in an object of the named-object dictionary's tree: its
/// data is the application's record of named parameters (a section name, then each parameter's name, a code of its
/// type and its value: reals, integers and flags), kept as it is.
struct DocumentOptionsFields {
  ApplicationBytes data;

  template <class A>
  void Fields(A& a) {
    data.Fields(a);
  }
};

/// A layout's print configuration as an add-on application keeps it, in the layout's extension dictionary. Its class
/// is one of entities, so the object has an entity's common part (which the save writes) though no block holds it:
/// then come the class's version, its flags (the only value its text form gives) and the application's settings.
struct LayoutPrintConfigFields {
  std::uint16_t classVersion = 2;
  std::uint32_t flags = 0;
  ApplicationBytes settings;

  template <class A>
  void Fields(A& a) {
    a.BS(classVersion), a.BL(flags);
    settings.Fields(a);
  }
};

}  // namespace mbx::kit::dwg
