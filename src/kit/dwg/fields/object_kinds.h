#pragma once

// The kinds of object that a save in another version than the one read can carry across, and the versions that hold
// them. An object of a kind listed with a field list is read in the version of the file and written in the version
// saved; one of a kind that the version saved lacks is left out, with what it owns. Objects of kinds listed nowhere,
// or listed without a field list in a version that holds them, cannot be carried, and the save is refused. An entity
// of a listed kind is written with its block: the model writes its common part, and the list its own fields.
//
// To add a kind, write its field list: a struct with `template <class A> void Fields(A& a)` over both archives and,
// when the object holds references of its own, `template <class A> void Handles(A& a)` (see object_fields.h). If its
// fields must change between versions in a way the list cannot say, or it names objects that a save may leave out,
// give it `void Translate(const KindTranslation& t)`, which runs between the read and the write, or
// `void Translate(const KindTranslation& t, ObjectFrame& frame)` when the version keeps some of them in the frame. Then
// add one line to the table in object_kinds.cpp: `Listed<YourFields>("DXFNAME", first version)`, with the first and
// last versions it reads with certainty after it when the real drawings of some version do not bear the list out. A
// kind known only by the version that brought it, with no field list, is `Newer("DXFNAME", first version)`: it can be
// left out of older versions, and refuses a save in a version that holds it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container/version.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/writer.h"

namespace mbx::kit::dwg {

/// What a field list may need to know between reading an object and writing it in another version.
struct KindTranslation {
  Version from, to;
  int codePage = 1252;                         ///< the drawing's Windows code page, for texts that change form
  std::uint8_t dwgCodePage = 30;               ///< the same as the file names it
  std::function<bool(std::uint64_t)> written;  ///< whether an object of the file is written too
  std::uint64_t handle = 0;                    ///< the object's own
  /// Entries that dictionaries gain, by the dictionary's handle: what a newer version needs that the file lacks.
  std::map<std::uint64_t, std::vector<std::pair<std::string, std::uint64_t>>> addedEntries;
  /// The object of kind `dxfName` that the object `owner` of the file owns and that is written too; 0 for none, or
  /// where the save does not say.
  std::function<std::uint64_t(std::uint64_t owner, std::string_view dxfName)> owned;
  /// Told what of the object the version saved cannot hold and the save writes it without, for a warning; where it
  /// is not given, such a value refuses the save.
  std::function<void(std::string what)> without;
  /// The record of the application "ACAD", under which R14 keeps values that later versions give fields of their
  /// own; 0 where the save does not say.
  std::uint64_t acadApplication = 0;
  /// The name of the file's visual style `handle` where it shows more than the two-dimensional wireframe that views
  /// are drawn in before 2007, which name no visual style; empty for that style, or where the save does not say.
  std::function<std::string(std::uint64_t handle)> shadedStyle;
};

/// Tells `t.without` that the object, a `kind` ("viewport"), is written without what `lacks` lists, as the version
/// saved has no place for it; where the save cannot say so, throws rather than lose it. Nothing when `lacks` is
/// empty.
inline void SayWrittenWithout(const KindTranslation& t, std::string_view kind, const std::vector<std::string>& lacks) {
  if (lacks.empty()) return;
  std::string list;
  for (const std::string& l : lacks) list += (list.empty() ? "" : ", ") + l;
  if (!t.without) {
    throw std::runtime_error(fmt::format("the {} {:X} has {}, which a DWG {} drawing has no place for", kind, t.handle,
                                         list, VersionName(t.to)));
  }
  t.without(
      fmt::format("what a DWG {} {} has no place for (the first, {:X}: {})", VersionName(t.to), kind, t.handle, list));
}

/// What of a view or viewport read from 2007 an older version loses with its visual style, for a warning: the
/// style's name in quotes where it shows more than a wireframe; empty otherwise.
inline std::string LostVisualStyle(const KindTranslation& t, std::uint64_t visualStyle) {
  if (visualStyle == 0 || !t.shadedStyle || !AtLeast(t.from, Version::R2007) || AtLeast(t.to, Version::R2007)) {
    return {};
  }
  const std::string name = t.shadedStyle(visualStyle);
  return name.empty() ? std::string() : "its visual style \"" + name + "\"";
}

/// Thrown by a translation when the version saved cannot hold a value of the object: the object is left out and
/// counted in a warning with this reason, where other errors refuse the save.
struct NotHeld : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Thrown by a translation when the object holds more data than its kind's field list reads, as an object of a kind
/// that applications extend may: where no entity names it and it hangs from the dictionaries, it is some
/// application's data and is left out by kind with what it owns; elsewhere it refuses the save.
struct RunsPastFields : FormatError {
  using FormatError::FormatError;
};

struct ObjectKind {
  std::string_view dxfName;
  /// The first version a file may hold the kind in, which is older than the version that brought it where later
  /// programs save it into older files; none when it came after every version written here.
  std::optional<Version> since;
  /// Reads the object through the kind's field list and builds it anew in `t.to` with `frame`; null when the kind
  /// has no field list. Throws when the object does not match its list.
  std::vector<std::uint8_t> (*translate)(OpenObject& object, const ObjectFrame& frame,
                                         const KindTranslation& t) = nullptr;
  /// The versions whose objects of the kind the field list reads with certainty: from the first to the last; none for
  /// no bound.
  std::optional<Version> readsFrom = std::nullopt, readsUpTo = std::nullopt;
  /// Whether an object of the kind means nothing without objects that it names, which a save may leave out: its
  /// translation then throws `NotHeld`, and the object is left out too. Its list says so with a constant
  /// `kNeedsWhatItNames`.
  bool needsWhatItNames = false;

  bool HeldBy(Version v) const { return since && AtLeast(v, *since); }
  /// Whether an object of the kind in a file of version `v` can be carried into another version.
  bool Translates(Version v) const {
    return translate != nullptr && (!readsFrom || AtLeast(v, *readsFrom)) && (!readsUpTo || AtLeast(*readsUpTo, v));
  }
};

/// The kind of this name, or null when no kind of it is listed.
const ObjectKind* FindObjectKind(std::string_view dxfName);

/// Every kind listed, for the tests that check each field list over real drawings.
std::span<const ObjectKind> ObjectKinds();

}  // namespace mbx::kit::dwg
