// What a save in the version read copies as it stands: every object of the file that the model does not rewrite.
// An object that reading could not decode although its kind is known here, or whose own handle is not the one the
// object map files it under, is copied as good only at the reader's expense: the readers of the saved file meet it
// as they met it in the file. The save is refused naming it, as a change of version refuses what it would lose.
//
// Reading decodes only what the model holds; an object of a kind that a field list reads is decoded only when a
// change of version carries it across. A save in the version read decodes it too, through the same list, before it
// copies it. So is a proxy that R14 stores as an object or entity of its class, where the class is such a kind: its
// readers decode it as one.

#include <fmt/format.h>

#include "kit/dwg/model/writer.h"

namespace mbx::kit::dwg {

namespace {

// The type and own handle given by the head of a body that may not decode; `own` stays `filed` where the body is too
// short for its head.
std::pair<std::uint16_t, std::uint64_t> TypeAndOwnHandle(const Container& file, const ObjectRecord& record,
                                                         std::uint64_t filed) {
  std::uint16_t type = 0;
  std::uint64_t own = filed;
  try {
    BitReader r(record.body, file.version, record.fileOffset);
    type = r.BS();
    if (AtLeast(file.version, Version::R2000)) (void)r.RL();
    own = r.H().value;
  } catch (const std::exception&) {
    // a body too short for its head: what the reader could not decode, of no kind known
  }
  return {type, own};
}

}  // namespace

std::string ModelWriter::UndecodedRefusal(std::uint64_t handle) const {
  const auto found = source_->objects.find(handle);
  if (found == source_->objects.end() || !source_->undecoded.contains(handle)) return {};
  const ObjectRecord& record = found->second;
  const auto [type, own] = TypeAndOwnHandle(*source_, record, handle);
  const std::string_view name = TypeName(type, source_->classes);
  if (own != handle) {
    return fmt::format("the {} filed under the handle {:X} in the drawing's object map gives {:X} as its own handle",
                       name.empty() ? std::string("object") : std::string(name), handle, own);
  }
  // A kind that a field list reads, or that the model itself reads, was meant to decode.
  const bool known = !name.empty() && (FindObjectKind(name) != nullptr || type < 500 ||
                                       RewrittenFromModel(type, name) || TranslatedByModel(type, name));
  if (!known) return {};
  std::string why;
  try {
    OpenObject open(*source_, record);
  } catch (const std::exception& e) {
    why = e.what();
  }
  return fmt::format("the {} {:X} does not decode as its kind{}{}", name, handle, why.empty() ? "" : ": ", why);
}

std::string ModelWriter::DecodeFailure(const ObjectKind& kind, const ObjectRecord& record, std::uint64_t handle) const {
  try {
    OpenObject open(*source_, record);
    ObjectFrame f;
    f.type = open.Head().type;  // what is built is thrown away
    f.handle = handle;
    const Version v = source_->version;
    const KindTranslation t{v, v, codePage_, 30, [](std::uint64_t) { return true; }, handle, {}};
    kind.translate(open, f, t);
  } catch (const RunsPastFields&) {
    // more than the list reads, as an application's later data may hold: carried as it stands
  } catch (const FormatError& e) {
    return e.what();
  } catch (const std::exception&) {
    // a fault of the translation, which a save in the version read does not make
  }
  return {};
}

std::string ModelWriter::ProxyNotOfItsClass(std::string_view proxyName, std::uint64_t handle, std::uint16_t type,
                                            const std::vector<std::uint8_t>& body) const {
  const std::string_view name = TypeName(type, content_.classes);
  const ObjectKind* kind = name.empty() ? nullptr : FindObjectKind(name);
  if (kind == nullptr || !kind->Translates(v_)) return {};
  Container written;
  written.version = v_, written.codePage = content_.codePage, written.classes = content_.classes;
  const ObjectRecord record{handle, 0, body};
  std::string why;
  try {
    OpenObject open(written, record);
    ObjectFrame f;
    f.type = type;  // what is built is thrown away
    f.handle = handle;
    const KindTranslation t{v_, v_, codePage_, 30, [](std::uint64_t) { return true; }, handle, {}};
    kind->translate(open, f, t);
  } catch (const RunsPastFields&) {
    // more than the class's fields, which its readers pass over
  } catch (const FormatError& e) {
    why = e.what();
  } catch (const std::exception&) {
    // a fault of the translation, not of the data
  }
  if (why.empty()) return {};
  return fmt::format(
      "the {} {:X} stands for a {}, which a DWG {} drawing stores it as, and its data does not decode "
      "as one: {}",
      proxyName, handle, name, VersionName(v_), why);
}

void ModelWriter::RefuseUndecodedCarried() const {
  for (const std::uint64_t handle : source_->undecoded) {
    if (std::string refusal = UndecodedRefusal(handle); !refusal.empty()) {
      throw DwgWriteError(refusal + ", and a save would copy it as it stands; nothing was written");
    }
  }
  for (const auto& [handle, record] : source_->objects) {
    if (source_->undecoded.contains(handle) || Rewritten(record))
      continue;  // said by reading, or written from the model
    const auto [type, own] = TypeAndOwnHandle(*source_, record, handle);
    const std::string_view name = TypeName(type, source_->classes);
    const ObjectKind* kind = name.empty() ? nullptr : FindObjectKind(name);
    if (kind == nullptr || !kind->Translates(source_->version)) continue;
    if (const std::string why = DecodeFailure(*kind, record, handle); !why.empty()) {
      throw DwgWriteError(
          fmt::format("the {} {:X} does not decode as its kind: {}, and a save would copy it as it "
                      "stands; nothing was written",
                      name, handle, why));
    }
  }
}

}  // namespace mbx::kit::dwg
