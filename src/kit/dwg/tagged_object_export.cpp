#include "kit/dwg/tagged_object_export.h"

#include <array>
#include <bit>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "base/code_page.h"

namespace mbx::kit::dwg {
namespace {

const kit::TagList& TagsOf(const kit::DbObject& o) {
  static const kit::TagList kNone;
  return o.extras ? o.extras->unknownTags : kNone;
}

// Walks an object's tags, giving each to the field that its code names; a code that names none fails the walk.
class TagWalk {
 public:
  using Take = std::function<void(const kit::Tag&)>;
  TagWalk(const kit::DbObject& o, std::map<int, Take> fields) : object_(o), fields_(std::move(fields)) {}

  void Run() const {
    for (const kit::Tag& t : TagsOf(object_)) {
      if (t.code == 100) continue;  // the subclass markers
      const auto field = fields_.find(t.code);
      if (field == fields_.end()) {
        throw std::runtime_error(
            fmt::format("the {} {:X} holds the group code {}, which its DWG fields have no place for", object_.dxfName,
                        object_.handle.value, t.code));
      }
      field->second(t);
    }
  }

 private:
  const kit::DbObject& object_;
  std::map<int, Take> fields_;
};

template <class T>
TagWalk::Take Whole(T& v) {
  return [&v](const kit::Tag& t) { v = static_cast<T>(t.Integer()); };
}
TagWalk::Take Real(double& v) {
  return [&v](const kit::Tag& t) { v = t.Real(); };
}
TagWalk::Take Flag(bool& v) {
  return [&v](const kit::Tag& t) { v = t.Integer() != 0; };
}
TagWalk::Take Text(StoredText& v) {
  return [&v](const kit::Tag& t) { v.value = t.text; };
}
TagWalk::Take Ref(std::uint64_t& v) {
  return [&v](const kit::Tag& t) { v = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value; };
}
// A style's colour as DXF gives it, the 32-bit value of 2004 and later; before 2004 the index alone.
TagWalk::Take ColourWord(StyleColour& c) {
  return [&c](const kit::Tag& t) { c.word = static_cast<std::uint32_t>(t.Integer()), c.index = 0, c.names = 0; };
}
// A value that came after 2007, which the versions written hold nowhere: taken only where it is what files without
// it imply.
TagWalk::Take Implied(const kit::DbObject& o, std::int64_t implied) {
  return [&o, implied](const kit::Tag& t) {
    if (t.Integer() != implied) {
      throw std::runtime_error(fmt::format("the {} {:X} sets the group code {} to {}, which came after DWG 2007",
                                           o.dxfName, o.handle.value, t.code, t.Integer()));
    }
  };
}

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Walks tags whose codes repeat in another meaning further on, as a material's do: each tag goes to the first field
// of its code at or after the last one filled, and a code that no field further on has fails the walk.
class OrderedWalk {
 public:
  struct Field {
    int code;
    TagWalk::Take take;
    int repeat = 1;  ///< how many tags in a row the field takes
  };
  OrderedWalk(const kit::DbObject& o, std::vector<Field> fields) : object_(o), fields_(std::move(fields)) {}

  void Run() const {
    std::size_t at = 0;
    int taken = 0;  // tags the field at `at` took
    for (const kit::Tag& t : TagsOf(object_)) {
      if (t.code == 100) continue;
      std::size_t next = at;
      if (taken > 0 && (fields_[at].code != t.code || taken >= fields_[at].repeat)) ++next, taken = 0;
      while (next < fields_.size() && fields_[next].code != t.code) ++next, taken = 0;
      if (next == fields_.size()) {
        throw std::runtime_error(
            fmt::format("the {} {:X} holds the group code {} where its DWG fields have no place "
                        "for it",
                        object_.dxfName, object_.handle.value, t.code));
      }
      at = next;
      fields_[at].take(t), ++taken;
    }
  }

 private:
  const kit::DbObject& object_;
  std::vector<Field> fields_;
};

// A value that came after 2007, taken only where it is what files without it imply.
TagWalk::Take ImpliedReal(const kit::DbObject& o, double implied) {
  return [&o, implied](const kit::Tag& t) {
    if (t.Real() != implied) {
      throw std::runtime_error(fmt::format("the {} {:X} sets the group code {} to {}, which came after DWG 2007",
                                           o.dxfName, o.handle.value, t.code, t.Real()));
    }
  };
}
TagWalk::Take ImpliedText(const kit::DbObject& o) {
  return [&o](const kit::Tag& t) {
    if (!t.text.empty()) {
      throw std::runtime_error(fmt::format("the {} {:X} sets the group code {} to \"{}\", which came after DWG 2007",
                                           o.dxfName, o.handle.value, t.code, t.text));
    }
  };
}

}  // namespace

MaterialFields MaterialOfTags(const kit::DbObject& material) {
  MaterialFields f;
  using Field = OrderedWalk::Field;
  std::vector<Field> fields = {{1, Text(f.name)}, {2, Text(f.description)}};
  const auto channel = [&](int method, int factor, int value, MaterialFields::Channel& c) {
    fields.push_back({method, Whole(c.method)});
    fields.push_back({factor, Real(c.factor)});
    fields.push_back({value, Whole(c.value)});
  };
  std::map<const MaterialFields::Map*, int> matrixFilled;
  const auto map = [&](std::array<int, 7> codes, MaterialFields::Map& m) {
    fields.push_back({codes[0], Real(m.blend)});
    fields.push_back({codes[1], Whole(m.source)});
    fields.push_back({codes[2], Text(m.fileName)});
    fields.push_back({codes[3], Whole(m.projection)});
    fields.push_back({codes[4], Whole(m.tiling)});
    fields.push_back({codes[5], Whole(m.autoTransform)});
    fields.push_back({codes[6],
                      [&m, &matrixFilled](const kit::Tag& t) {
                        int& n = matrixFilled[&m];
                        if (n < 16) m.matrix[static_cast<std::size_t>(n)] = t.Real();
                        ++n;
                      },
                      16});
  };
  channel(70, 40, 90, f.ambient);
  channel(71, 41, 91, f.diffuse);
  map({42, 72, 3, 73, 74, 75, 43}, f.diffuseMap);
  fields.push_back({44, Real(f.gloss)});
  fields.push_back({73, Whole(f.specular.method)});  // where some writers give the specular colour's method
  channel(76, 45, 92, f.specular);
  map({46, 77, 4, 78, 79, 170, 47}, f.specularMap);
  map({48, 171, 6, 172, 173, 174, 49}, f.reflectionMap);
  fields.push_back({140, Real(f.opacity)});
  map({141, 175, 7, 176, 177, 178, 142}, f.opacityMap);
  map({143, 179, 8, 270, 271, 272, 144}, f.bumpMap);
  fields.push_back({145, Real(f.refractionIndex)});
  map({146, 273, 9, 274, 275, 276, 147}, f.refractionMap);
  fields.push_back({460, Real(f.colourBleed)});
  fields.push_back({461, Real(f.indirectBump)});
  fields.push_back({462, Real(f.reflectance)});
  fields.push_back({463, Real(f.transmittance)});
  // The normal map came after 2007: taken where it is the one files without it imply.
  for (const auto& [code, implied] : std::initializer_list<std::pair<int, double>>{{42, 1}, {72, 1}}) {
    fields.push_back({code, ImpliedReal(material, implied)});
  }
  fields.push_back({3, ImpliedText(material)});
  for (const int code : {73, 74, 75}) fields.push_back({code, ImpliedReal(material, 1)});
  fields.push_back({94, Whole(f.illumination)});
  OrderedWalk(material, std::move(fields)).Run();
  for (const auto& [m, n] : matrixFilled) {
    if (n != 16) {
      throw std::runtime_error(
          fmt::format("the MATERIAL {:X} gives a map's matrix {} values, not 16", material.handle.value, n));
    }
  }
  return f;
}

DictionaryVarFields DictionaryVarOf(const kit::DbObject& variable) {
  DictionaryVarFields f;
  StoredText value;
  TagWalk(variable, {{280, Whole(f.schema)}, {1, Text(value)}}).Run();
  f.value = value.value;
  return f;
}

ScaleFields ScaleOf(const kit::DbObject& scale) {
  ScaleFields f;
  TagWalk(scale, {{70, Whole(f.flags)},
                  {300, Text(f.name)},
                  {140, Real(f.paperUnits)},
                  {141, Real(f.drawingUnits)},
                  {290, Flag(f.unitScale)}})
      .Run();
  return f;
}

MLeaderStyleFields MLeaderStyleOf(const kit::DbObject& style, Version v) {
  MLeaderStyleFields f;
  std::uint16_t formatVersion = 2;
  TagWalk(style, {{179, Whole(formatVersion)},
                  {170, Whole(f.contentType)},
                  {171, Whole(f.drawOrder)},
                  {172, Whole(f.leaderDrawOrder)},
                  {90, Whole(f.maxPoints)},
                  {40, Real(f.firstSegmentAngle)},
                  {41, Real(f.secondSegmentAngle)},
                  {173, Whole(f.leaderType)},
                  {91, ColourWord(f.leaderColour)},
                  {340, Ref(f.leaderLinetype)},
                  {92, Whole(f.leaderLineWeight)},
                  {290, Flag(f.landingOn)},
                  {42, Real(f.landingGap)},
                  {291, Flag(f.doglegOn)},
                  {43, Real(f.doglegLength)},
                  {3, Text(f.description)},
                  {341, Ref(f.arrowBlock)},
                  {44, Real(f.arrowSize)},
                  {300, Text(f.defaultText)},
                  {342, Ref(f.textStyle)},
                  {174, Whole(f.leftAttachment)},
                  {178, Whole(f.rightAttachment)},
                  {175, Whole(f.textAngle)},
                  {176, Whole(f.textAlignment)},
                  {93, ColourWord(f.textColour)},
                  {45, Real(f.textHeight)},
                  {292, Flag(f.textFrame)},
                  {297, Flag(f.alignLeft)},
                  {46, Real(f.alignSpace)},
                  {343, Ref(f.block)},
                  {94, ColourWord(f.blockColour)},
                  {47, Real(f.blockScale.x)},
                  {49, Real(f.blockScale.y)},
                  {140, Real(f.blockScale.z)},
                  {293, Flag(f.blockScaleOn)},
                  {141, Real(f.blockRotation)},
                  {294, Flag(f.blockRotationOn)},
                  {177, Whole(f.blockConnection)},
                  {142, Real(f.scale)},
                  {295, Flag(f.changed)},
                  {296, Flag(f.annotative)},
                  {143, Real(f.breakSize)},
                  // The text's attachment direction and its top and bottom attachments came after 2007.
                  {271, Implied(style, 0)},
                  {272, Implied(style, 9)},
                  {273, Implied(style, 9)},
                  {298, Implied(style, 0)}})
      .Run();
  if (!AtLeast(v, Version::R2004)) {
    const std::string what = fmt::format("the multileader style {:X}", style.handle.value);
    for (StyleColour* c : {&f.leaderColour, &f.textColour, &f.blockColour}) c->DropWord(what, v);
  }
  return f;
}

GroupFields GroupOf(const kit::DbObject& group) {
  GroupFields f;
  StoredText description;
  TagWalk(
      group,
      {{300, Text(description)},
       {70, Whole(f.unnamed)},
       {71, Whole(f.selectable)},
       {340,
        [&f](const kit::Tag& t) { f.entities.push_back(kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value); }}})
      .Run();
  f.description = description.value;
  return f;
}

RasterVariablesFields RasterVariablesOf(const kit::DbObject& variables) {
  RasterVariablesFields f;
  TagWalk(variables, {{90, Whole(f.classVersion)}, {70, Whole(f.frame)}, {71, Whole(f.quality)}, {72, Whole(f.units)}})
      .Run();
  return f;
}

WipeoutVariablesFields WipeoutVariablesOf(const kit::DbObject& variables) {
  WipeoutVariablesFields f;
  TagWalk(variables, {{70, Whole(f.displayFrame)}}).Run();
  return f;
}

SunFields SunOf(const kit::DbObject& sun, Version v) {
  SunFields f;
  std::optional<std::uint32_t> rgb;
  TagWalk(sun, {{90, Whole(f.classVersion)},
                {290, Flag(f.on)},
                {63, Whole(f.colour.index)},
                {421, [&rgb](const kit::Tag& t) { rgb = static_cast<std::uint32_t>(t.Integer()) & 0xFFFFFF; }},
                {40, Real(f.intensity)},
                {291, Flag(f.shadows)},
                {91, Whole(f.julianDay)},
                {92, Whole(f.secondsPastMidnight)},  // milliseconds, as the field holds them too
                {292, Flag(f.daylightSaving)},
                {70, Whole(f.shadowType)},
                {71, Whole(f.shadowMapSize)},
                {280, Whole(f.shadowSoftness)}})
      .Run();
  // From 2004 on the colour is a word: the true colour where the tags give one, else the index's.
  if (AtLeast(v, Version::R2004)) {
    f.colour.word = rgb ? 0xC2000000u | *rgb : IndexColourWord(f.colour.index), f.colour.index = 0;
  } else {
    f.colour.word = 0;
  }
  return f;
}

XrecordFields XrecordOf(const kit::DbObject& record, Version v, int codePage) {
  XrecordFields f;
  std::vector<XrecordItem> items;
  const kit::TagList& tags = TagsOf(record);
  bool clonedSeen = false;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const kit::Tag& t = tags[i];
    if (t.code == 100) continue;
    if (t.code == 280 && !clonedSeen && items.empty()) {  // the record's cloning flag comes before its values
      clonedSeen = true;
      f.cloning = static_cast<std::uint16_t>(t.Integer());
      continue;
    }
    XrecordItem item;
    item.code = t.code;
    try {
      item.form = XrecordItem::FormOf(t.code);
    } catch (const std::exception&) {
      throw std::runtime_error(
          fmt::format("the XRECORD {:X} holds the group code {}, which a DWG extension record "
                      "has no place for",
                      record.handle.value, t.code));
    }
    using enum XrecordItem::Form;
    switch (item.form) {
      case Text:
        item.isWide = true, item.wide = Utf8ToUtf16(t.text);
        break;
      case Point: {
        // The exchange format gives a point's coordinates as three tags, the y ten codes on and the z twenty.
        double xyz[3] = {t.Real(), 0, 0};
        for (int axis = 1; axis < 3 && i + 1 < tags.size() && tags[i + 1].code == t.code + 10 * axis; ++axis) {
          xyz[axis] = tags[++i].Real();
        }
        for (const double c : xyz) PutLittleEndian(item.bytes, std::bit_cast<std::uint64_t>(c), 8);
        break;
      }
      case Real:
        PutLittleEndian(item.bytes, std::bit_cast<std::uint64_t>(t.Real()), 8);
        break;
      case Int8:
        PutLittleEndian(item.bytes, static_cast<std::uint64_t>(t.Integer()), 1);
        break;
      case Int16:
        PutLittleEndian(item.bytes, static_cast<std::uint64_t>(t.Integer()), 2);
        break;
      case Int32:
        PutLittleEndian(item.bytes, static_cast<std::uint64_t>(t.Integer()), 4);
        break;
      case Int64:
        PutLittleEndian(item.bytes, static_cast<std::uint64_t>(t.Integer()), 8);
        break;
      case Handle:
        PutLittleEndian(item.bytes, kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value, 8);
        break;
      case Binary:
        if (t.text.size() > 255) {
          throw std::runtime_error(
              fmt::format("the XRECORD {:X} holds a chunk of {} bytes, more than a DWG record's "
                          "255",
                          record.handle.value, t.text.size()));
        }
        item.bytes.assign(t.text.begin(), t.text.end());
        break;
    }
    items.push_back(std::move(item));
  }
  f.data = EncodeXrecord(items, AtLeast(v, Version::R2007), codePage, 30);
  return f;
}

}  // namespace mbx::kit::dwg
