#pragma once

// A carried object's own bits, as its file holds them and as its field list writes them in some version, for the
// tests that prove a field list on the real drawings.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "kit/dwg/container/bit_writer.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/objects/field_archive.h"
#include "kit/dwg/objects/reader.h"

namespace mbx::kit::dwg {

// An object's own bits: its data with its texts and their size (from 2007 on), and its handles.
struct OwnBits {
  BitWriter data, handles;
  explicit OwnBits(Version v) : data(v), handles(v) {}
};

// Where two bit strings first differ, or empty when they are the same.
inline std::string Difference(const char* window, const BitWriter& expected, const BitWriter& actual) {
  if (expected.BitPosition() == actual.BitPosition() && expected.Bytes() == actual.Bytes()) return {};
  const auto bit = [](const BitWriter& w, std::uint64_t i) { return (w.Bytes()[i / 8] >> (7 - i % 8)) & 1; };
  std::uint64_t i = 0;
  while (i < std::min(expected.BitPosition(), actual.BitPosition()) && bit(expected, i) == bit(actual, i)) ++i;
  return fmt::format("{}: {} bits expected, {} written, first difference at bit {}", window, expected.BitPosition(),
                     actual.BitPosition(), i);
}

inline std::string Difference(const OwnBits& expected, const OwnBits& actual) {
  const std::string data = Difference("data", expected.data, actual.data);
  return data.empty() ? Difference("handles", expected.handles, actual.handles) : data;
}

// Where an object's own fields start in its data and handle windows.
struct Start {
  std::uint64_t data, handles;
  explicit Start(OpenObject& object)
      : data(object.Streams().data.BitPosition()), handles(object.Streams().handles.BitPosition()) {}
};

// The own bits of an object as its file holds them. The handle window ends at a byte; the padding after the last
// handle is left out, `handleBits` giving how many bits the handles take.
inline OwnBits StoredBits(OpenObject& object, Start start, std::uint64_t handleBits) {
  ObjectStreams& s = object.Streams();
  const Version v = s.data.FileVersion();
  const std::uint64_t dataTo = AtLeast(v, Version::R2000) ? s.handleStreamStart : s.data.BitLimit();
  OwnBits bits(v);
  bits.data.CopyBits(s.data.Bytes(), start.data, dataTo - start.data);
  bits.handles.CopyBits(s.handles.Bytes(), start.handles, handleBits);
  return bits;
}

// The object read through `F`, written in version `to`.
template <class F>
OwnBits Rewrite(F& fields, Version from, Version to, int codePage) {
  const KindTranslation t{from, to, codePage, 30, [](std::uint64_t) { return true; }};
  if constexpr (requires { fields.Translate(t); }) fields.Translate(t);
  if constexpr (requires(ObjectFrame & f) { fields.Translate(t, f); }) {
    ObjectFrame frame;
    fields.Translate(t, frame);
  }
  OwnBits bits(to);
  BitWriter strings(to);
  bits.data.SetCodePage(codePage);
  if (AtLeast(to, Version::R2007)) bits.data.SetStringStream(&strings);
  FieldWriter writer(bits.data, bits.handles);
  fields.Fields(writer);
  if constexpr (requires { fields.Handles(writer); }) fields.Handles(writer);
  if (AtLeast(to, Version::R2007)) bits.data.AppendStrings(strings);
  return bits;
}

// Reads `object` through `F`, writes it in `to` and compares that with `target`, or with the object itself when
// there is no target. Returns what differs, or empty.
template <class F>
std::string Compare(OpenObject& object, OpenObject* target, int codePage) {
  const Version from = object.Streams().data.FileVersion();
  const Version to = target ? target->Streams().data.FileVersion() : from;
  const Start start(object);
  const std::uint64_t handlesLeft = object.Streams().handles.BitsLeft();
  F fields;
  if (const std::uint64_t left = object.Read(fields); left != 0) return fmt::format("{} data bits left", left);
  const std::uint64_t handleBits = object.Streams().handles.BitPosition() - start.handles;
  if (handlesLeft - handleBits >= 8) return fmt::format("{} handle bits left", handlesLeft - handleBits);
  std::optional<OwnBits> rewritten;
  try {
    rewritten.emplace(Rewrite(fields, from, to, codePage));
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  const OwnBits& written = *rewritten;
  if (target == nullptr) return Difference(StoredBits(object, start, handleBits), written);
  // The target's handles take as many bits as were written for them, if the lists agree.
  return Difference(StoredBits(*target, Start(*target), written.handles.BitPosition()), written);
}

}  // namespace mbx::kit::dwg
