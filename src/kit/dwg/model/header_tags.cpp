#include "kit/dwg/model/header_tags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

#include <fmt/format.h>

namespace mbx::kit::dwg {
namespace {

constexpr double kMillisecondsADay = 86400000.0;

// The references that DXF gives by the name of the record, with the group code of the name.
const std::map<std::string_view, int>& NamedReferences() {
  static const std::map<std::string_view, int> codes = {
      {"CLAYER", 8},    {"TEXTSTYLE", 7}, {"DIMTXSTY", 7}, {"CELTYPE", 6},     {"DIMLTYPE", 6},
      {"DIMLTEX1", 6},  {"DIMLTEX2", 6},  {"DIMSTYLE", 2}, {"CMLSTYLE", 2},    {"UCSNAME", 2},
      {"PUCSNAME", 2},  {"UCSBASE", 2},   {"PUCSBASE", 2}, {"UCSORTHOREF", 2}, {"PUCSORTHOREF", 2},
      {"DIMLDRBLK", 1}, {"DIMBLK", 1},    {"DIMBLK1", 1},  {"DIMBLK2", 1}};
  return codes;
}

// The references that DXF gives by handle.
const std::map<std::string_view, int>& HandleReferences() {
  static const std::map<std::string_view, int> codes = {
      {"CMATERIAL", 347}, {"INTERFEREOBJVS", 345}, {"INTERFEREVPVS", 346}, {"DRAGVS", 349}, {"CPSNID", 390}};
  return codes;
}

bool IsTime(std::string_view name) {
  return name == "TDCREATE" || name == "TDUPDATE" || name == "TDINDWG" || name == "TDUSRTIMER";
}

int IntegerCode(std::string_view name) {
  static const std::set<std::string_view> code280 = {
      "SORTENTS",           "INDEXCTL", "HIDETEXT",    "XCLIPFRAME",
      "DIMASSOC",           "HALOGAP",  "OBSLTYPE",    "INTERSECTIONDISPLAY",
      "SOLIDHIST",          "SHOWHIST", "LOFTNORMALS", "LIGHTGLYPHDISPLAY",
      "TILEMODELIGHTSYNCH", "DWFFRAME", "DGNFRAME",    "CSHADOW"};
  if (code280.contains(name)) return 280;
  if (name == "CEPSNTYPE") return 380;
  if (name == "CAMERADISPLAY") return 290;
  return 70;
}

int RealCode(std::string_view name) { return name == "ANGBASE" ? 50 : 40; }

int ColourCode(std::string_view name) { return name == "CECOLOR" || name == "INTERFERECOLOR" ? 62 : 70; }

int TextCode(std::string_view name) { return name == "FINGERPRINTGUID" || name == "VERSIONGUID" ? 2 : 1; }

// 2000 keeps these settings together in one field of flags.
struct FlagPart {
  const char* name;
  int code;
  std::uint32_t mask;
  int shift;
  bool inverted;
};
constexpr FlagPart kFlagParts[] = {{"ENDCAPS", 280, 0x60, 5, false},      {"JOINSTYLE", 280, 0x180, 7, false},
                                   {"LWDISPLAY", 290, 0x200, 9, true},    {"XEDIT", 290, 0x400, 10, true},
                                   {"EXTNAMES", 290, 0x800, 11, false},   {"PSTYLEMODE", 290, 0x2000, 13, false},
                                   {"OLESTARTUP", 290, 0x4000, 14, false}};

// The line weights, in hundredths of a millimetre, that the five low bits of the flags index; 29, 30 and 31 are by
// layer, by block and the default.
constexpr int kLineWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

int LineWeight(std::uint32_t index) {
  if (index < std::size(kLineWeights)) return kLineWeights[index];
  return index == 30 ? -2 : index == 31 ? -3 : -1;
}

std::uint32_t LineWeightIndex(std::int64_t weight) {
  if (weight == -2) return 30;
  if (weight == -3) return 31;
  const auto at = std::find(std::begin(kLineWeights), std::end(kLineWeights), weight);
  return at == std::end(kLineWeights) ? 29 : static_cast<std::uint32_t>(at - std::begin(kLineWeights));
}

std::int64_t PartOf(std::uint32_t flags, const FlagPart& p) {
  const std::uint32_t part = (flags & p.mask) >> p.shift;
  return p.inverted ? (part == 0 ? 1 : 0) : part;
}

std::uint32_t WithPart(std::uint32_t flags, const FlagPart& p, std::int64_t value) {
  const auto part = static_cast<std::uint32_t>(p.inverted ? (value == 0 ? 1 : 0) : value);
  return (flags & ~p.mask) | ((part << p.shift) & p.mask);
}

}  // namespace

std::vector<kit::HeaderVariable> HeaderAsTags(const HeaderVariables& header, Version version,
                                              const RecordNameOf& nameOf) {
  std::vector<kit::HeaderVariable> out;
  const auto add = [&](std::string_view name, kit::TagList tags) {
    out.push_back({fmt::format("${}", name), std::move(tags)});
  };
  for (const auto& [name, standard] : HeaderVariables::Defaults(version)) {
    if (IsTime(name)) {
      const auto* days = header.Find(name + ".days");
      const auto* ms = header.Find(name + ".ms");
      if (days == nullptr || ms == nullptr) continue;
      add(name, {{40, static_cast<double>(std::get<std::int64_t>(*days)) +
                          static_cast<double>(std::get<std::int64_t>(*ms)) / kMillisecondsADay}});
      continue;
    }
    const HeaderValue* value = header.Find(name);
    if (value == nullptr || value->index() != standard.index()) continue;
    if (name == "FLAGS") {
      const auto flags = static_cast<std::uint32_t>(std::get<std::int64_t>(*value));
      add("CELWEIGHT", {{370, LineWeight(flags & 0x1F)}});
      for (const FlagPart& p : kFlagParts) add(p.name, {{p.code, PartOf(flags, p)}});
      continue;
    }
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, bool>) {
            add(name, {{IntegerCode(name), v ? 1 : 0}});
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            add(name, {{IntegerCode(name), v}});
          } else if constexpr (std::is_same_v<V, double>) {
            add(name, {{RealCode(name), v}});
          } else if constexpr (std::is_same_v<V, Point3>) {
            add(name, {{10, v.x}, {20, v.y}, {30, v.z}});
          } else if constexpr (std::is_same_v<V, Point2>) {
            add(name, {{10, v.x}, {20, v.y}});
          } else if constexpr (std::is_same_v<V, std::string>) {
            add(name, {{NamedReferences().contains(name) ? NamedReferences().at(name) : TextCode(name), v}});
          } else if constexpr (std::is_same_v<V, Colour>) {
            kit::TagList tags{{ColourCode(name), static_cast<int>(v.index)}};
            if ((v.rgb >> 24) == 0xC2) tags.emplace_back(420, static_cast<std::int64_t>(v.rgb & 0xFFFFFF));
            add(name, std::move(tags));
          } else if constexpr (std::is_same_v<V, HandleValue>) {
            if (const auto named = NamedReferences().find(name); named != NamedReferences().end()) {
              add(name, {{named->second, nameOf(v.value)}});
            } else if (const auto by = HandleReferences().find(name); by != HandleReferences().end() && v.value != 0) {
              add(name, {{by->second, fmt::format("{:X}", v.value)}});
            }
          }
        },
        *value);
  }
  if (const auto* m = header.Find("MEASUREMENT")) add("MEASUREMENT", {{70, std::get<std::int64_t>(*m)}});
  return out;
}

HeaderLeftOut HeaderFromTags(const std::vector<kit::HeaderVariable>& variables, Version version,
                             HeaderVariables& header, const RecordHandleOf& handleOf, const ObjectWritten& written) {
  std::map<std::string, HeaderValue, std::less<>> types;
  for (auto& [name, standard] : HeaderVariables::Defaults(version)) types.emplace(name, std::move(standard));
  std::map<std::string, const kit::TagList*, std::less<>> given;
  for (const kit::HeaderVariable& v : variables) {
    if (v.name.size() > 1 && v.name[0] == '$' && !v.values.empty()) given[v.name.substr(1)] = &v.values;
  }
  const auto first = [](const kit::TagList& tags, int code) -> const kit::Tag* {
    for (const kit::Tag& t : tags) {
      if (t.code == code) return &t;
    }
    return nullptr;
  };
  HeaderLeftOut out;
  std::vector<std::string>& lacking = out.lacking;
  const HeaderValue* held = header.Find("FLAGS");
  std::uint32_t flags = held != nullptr && std::holds_alternative<std::int64_t>(*held)
                            ? static_cast<std::uint32_t>(std::get<std::int64_t>(*held))
                            : 0x2A1D;
  bool flagsGiven = false;
  for (const auto& [name, tags] : given) {
    const kit::Tag& t = tags->front();
    if (name == "MEASUREMENT") {
      header.Set(name, t.Integer());
      continue;
    }
    if (name == "CELWEIGHT" ||
        std::any_of(std::begin(kFlagParts), std::end(kFlagParts), [&](const FlagPart& p) { return name == p.name; })) {
      if (!types.contains("FLAGS")) {
        lacking.push_back(name);
        continue;
      }
      flagsGiven = true;
      if (name == "CELWEIGHT") flags = (flags & ~0x1Fu) | LineWeightIndex(t.Integer());
      for (const FlagPart& p : kFlagParts) {
        if (name == p.name) flags = WithPart(flags, p, t.Integer());
      }
      continue;
    }
    const auto type = types.find(name);
    if (type == types.end()) {
      if (name != "ACADVER" && name != "ACADMAINTVER" && name != "DWGCODEPAGE" && name != "HANDSEED") {
        lacking.push_back(name);
      }
      continue;
    }
    if (IsTime(name)) {
      const double day = t.Real();
      const double whole = std::floor(day);
      header.Set(name + ".days", static_cast<std::int64_t>(whole));
      header.Set(name + ".ms", static_cast<std::int64_t>(std::llround((day - whole) * kMillisecondsADay)));
      continue;
    }
    std::visit(
        [&](const auto& standard) {
          using V = std::decay_t<decltype(standard)>;
          if constexpr (std::is_same_v<V, bool>) {
            header.Set(name, t.Integer() != 0);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            header.Set(name, t.Integer());
          } else if constexpr (std::is_same_v<V, double>) {
            header.Set(name, t.Real());
          } else if constexpr (std::is_same_v<V, Point3>) {
            const kit::Tag* y = first(*tags, 20);
            const kit::Tag* z = first(*tags, 30);
            header.Set(name, Point3{t.Real(), y ? y->Real() : 0.0, z ? z->Real() : 0.0});
          } else if constexpr (std::is_same_v<V, Point2>) {
            const kit::Tag* y = first(*tags, 20);
            header.Set(name, Point2{t.Real(), y ? y->Real() : 0.0});
          } else if constexpr (std::is_same_v<V, std::string>) {
            header.Set(name, t.text);
          } else if constexpr (std::is_same_v<V, Colour>) {
            Colour c;
            c.index = static_cast<std::int16_t>(t.Integer());
            if (const kit::Tag* rgb = first(*tags, 420)) c.rgb = 0xC2000000u | (rgb->Integer() & 0xFFFFFF);
            header.Set(name, c);
          } else if constexpr (std::is_same_v<V, HandleValue>) {
            if (NamedReferences().contains(name)) {
              if (const std::uint64_t h = handleOf(name, t.text); h != 0) header.SetHandle(name, h);
            } else if (HandleReferences().contains(name)) {
              std::uint64_t h = 0;
              const auto [end, error] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), h, 16);
              if (error != std::errc() || end != t.text.data() + t.text.size()) h = 0;
              if (h != 0 && written(h)) {
                header.SetHandle(name, h);
              } else if (h != 0) {
                out.naming.push_back(name);
              }
            }
          }
        },
        type->second);
  }
  if (flagsGiven) header.Set("FLAGS", std::int64_t{flags});
  return out;
}

}  // namespace mbx::kit::dwg
