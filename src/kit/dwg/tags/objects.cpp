/*
 * Turns the group-code tags of one database object into the typed fields that its DWG record
 * holds, and throws std::runtime_error at a tag those fields have no place for. Where a code has
 * one meaning, a table leads from the code to a taker that writes the field. Materials reuse
 * codes, so they go through an ordered list instead, and cell style maps, whose formats nest,
 * through a cursor that demands the next code. The other converters loop over the tags with state
 * of their own. Takers write by reference into a result local to the converter, so a failed walk
 * returns nothing half filled. Converters given a version gather the values first and fit them to
 * it afterwards.
 */
#include "kit/dwg/tags/objects.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "base/code_page.h"
#include "kit/dwg/tags/counts.h"
#include "kit/dwg/tags/kept_tags.h"

namespace mbx::kit::dwg {
namespace {

// Walks an object's tags, giving each to the field that its code names; a code that names none fails the walk.
class TagWalk {
 public:
  using Take = std::function<void(const kit::Tag&)>;
  // Takes the table by value. It becomes a std::map, so a code has one taker, and of two entries
  // with the same code in the braces the first would stay.
  TagWalk(const kit::DbObject& o, std::map<int, Take> fields) : object_(o), fields_(std::move(fields)) {}

  // Goes through the tags in their order. Fields whose code does not come up keep their defaults,
  // and a code that comes twice calls its taker twice, so for a plain value the last tag wins.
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
  // A reference, as the walk is built and run in one expression while the caller still holds the
  // object.
  const kit::DbObject& object_;
  std::map<int, Take> fields_;
};

// Makes a taker for an integer of whatever width the field has, T being deduced from the field.
// The lambda keeps a reference, so the field must outlive the walk: bind it to the result or to a
// local of the converter, not to a temporary.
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
// Reads a handle written as hexadecimal text, "2A" giving 42. Text that does not parse gives the
// value of a default handle and does not stop the walk.
TagWalk::Take Ref(std::uint64_t& v) {
  return [&v](const kit::Tag& t) { v = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value; };
}
// A style's colour as DXF gives it, the 32-bit value of 2004 and later; before 2004 the index alone.
TagWalk::Take ColourWord(StyleColour& c) {
  // Index and names are cleared so that the word alone carries the colour. A converter for
  // versions before 2004 must follow the walk with DropWord, as MLeaderStyleOf does.
  return [&c](const kit::Tag& t) { c.word = static_cast<std::uint32_t>(t.Integer()), c.index = 0, c.names = 0; };
}
// A value that came after 2007, which the versions written hold nowhere: taken only where it is what files without
// it imply.
TagWalk::Take Implied(const kit::DbObject& o, std::int64_t implied) {
  // Writes no field. With 9 implied for code 272, a tag of 9 passes and changes nothing, while a
  // tag of 8 throws, since dropping it would lose a setting without a word.
  return [&o, implied](const kit::Tag& t) {
    if (t.Integer() != implied) {
      throw std::runtime_error(fmt::format("the {} {:X} sets the group code {} to {}, which came after DWG 2007",
                                           o.dxfName, o.handle.value, t.code, t.Integer()));
    }
  };
}

// Appends the low `width` bytes of v, lowest first: 0x1234 at width 2 gives 34 12. Signed values
// come in converted to 64 bits, where the low bytes keep their two's complement form, so -2 at
// width 2 gives FE FF. The width must be at most 8, as a shift by 64 bits is undefined.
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
  // The order of `fields` is the order in which the tags must come. A code may stand in the list
  // several times, and its position decides which meaning a tag gets.
  OrderedWalk(const kit::DbObject& o, std::vector<Field> fields) : object_(o), fields_(std::move(fields)) {}

  // Keeps a position that moves forward and not back. Fields passed over keep their defaults, so a
  // tag may be missing, but one that comes after its place either lands on a later field of the
  // same code or fails the walk.
  void Run() const {
    std::size_t at = 0;
    int taken = 0;  // tags the field at `at` took
    for (const kit::Tag& t : TagsOf(object_)) {
      if (t.code == 100) continue;
      std::size_t next = at;
      // Leaves the current field once it has taken a tag and either the code changes or its quota
      // is full. Before the first tag `taken` is 0, so the field at position 0 still gets its
      // chance. With a repeat of 16, sixteen tags of code 43 in a row stay on one field and a
      // seventeenth looks further on.
      if (taken > 0 && (fields_[at].code != t.code || taken >= fields_[at].repeat)) ++next, taken = 0;
      while (next < fields_.size() && fields_[next].code != t.code) ++next, taken = 0;
      if (next == fields_.size()) {
        throw std::runtime_error(
            fmt::format("the {} {:X} holds the group code {} where its DWG fields have no place "
                        "for it",
                        object_.dxfName, object_.handle.value, t.code));
      }
      // Moves on only after the search has found a field, so `at` is a valid index whenever
      // `taken` is above 0.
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
  // The comparison is exact, which suits the value passed here: 1 has an exact form as a double.
  return [&o, implied](const kit::Tag& t) {
    if (t.Real() != implied) {
      throw std::runtime_error(fmt::format("the {} {:X} sets the group code {} to {}, which came after DWG 2007",
                                           o.dxfName, o.handle.value, t.code, t.Real()));
    }
  };
}
// The counterpart for text, where files without the value imply an empty string.
TagWalk::Take ImpliedText(const kit::DbObject& o) {
  return [&o](const kit::Tag& t) {
    if (!t.text.empty()) {
      throw std::runtime_error(fmt::format("the {} {:X} sets the group code {} to \"{}\", which came after DWG 2007",
                                           o.dxfName, o.handle.value, t.code, t.text));
    }
  };
}

}  // namespace

// Builds the list in the order in which a material's tags come, then walks it once. The order of
// the pushes below is therefore part of the logic: code 73 stands for the diffuse map's
// projection, then for the specular method, then for a value of the normal map, and its place
// alone tells these apart.
MaterialFields MaterialOfTags(const kit::DbObject& material) {
  MaterialFields f;
  using Field = OrderedWalk::Field;
  std::vector<Field> fields = {{1, Text(f.name)}, {2, Text(f.description)}};
  // Adds the three fields of a colour channel in tag order. The takers refer to members of `f`, so
  // they stay valid after this lambda returns.
  const auto channel = [&](int method, int factor, int value, MaterialFields::Channel& c) {
    fields.push_back({method, Whole(c.method)});
    fields.push_back({factor, Real(c.factor)});
    fields.push_back({value, Whole(c.value)});
  };
  // Counts the matrix values by map. A map gets an entry with its first matrix tag, so one without
  // a matrix is not in here and passes the check after the walk with its default matrix.
  std::map<const MaterialFields::Map*, int> matrixFilled;
  // Adds the seven fields of one map in tag order; the last of them is the matrix, which takes up
  // to sixteen tags in a row.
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
                        // The count is also the index of the next value, so the values fill the
                        // matrix in the order they come. The bound keeps a write inside the array.
                        if (n < 16) m.matrix[static_cast<std::size_t>(n)] = t.Real();
                        ++n;
                      },
                      16});
  };
  channel(70, 40, 90, f.ambient);
  channel(71, 41, 91, f.diffuse);
  map({42, 72, 3, 73, 74, 75, 43}, f.diffuseMap);
  fields.push_back({44, Real(f.gloss)});
  // Follows the diffuse map's own 73, so a 73 that comes after that map's matrix lands here. If a
  // 76 comes next it fills the same member again and wins.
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
  // The exchange file of a 2007 drawing gives the first and third of those as its translucence and reflectivity, the
  // second as its self-illumination, where its DWG holds them.
  fields.push_back({148, Real(f.colourBleed)});
  // Shares its target with code 461, as 148 does with 460 and 468 with 462. These stand later in
  // the list, so if an object gave both, the later tag would overwrite the earlier.
  fields.push_back({149, Real(f.indirectBump)});
  fields.push_back({468, Real(f.reflectance)});
  // The normal map came after 2007: taken where it is the one files without it imply.
  for (const auto& [code, implied] : std::initializer_list<std::pair<int, double>>{{42, 1}, {72, 1}}) {
    // By now the diffuse map's 42 and 72 lie behind the walk's position, so the same codes after
    // the fields above can only mean the normal map.
    fields.push_back({code, ImpliedReal(material, implied)});
  }
  fields.push_back({3, ImpliedText(material)});
  for (const int code : {73, 74, 75}) fields.push_back({code, ImpliedReal(material, 1)});
  fields.push_back({94, Whole(f.illumination)});
  OrderedWalk(material, std::move(fields)).Run();
  // Runs after the walk, when the counts are final. A matrix of 12 values throws here, because the
  // remaining four would otherwise stay at their defaults and mix with the given ones.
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
  // The text taker fills a StoredText, while the result takes the bare string, so the value goes
  // through this local and is copied after the walk.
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

// Fills the style with colours in the form of 2004 and later, then changes them for an older
// version. The codes that came after 2007 are in the table too, so that a file that spells out the
// implied values is still accepted.
MLeaderStyleFields MLeaderStyleOf(const kit::DbObject& style, Version v) {
  MLeaderStyleFields f;
  // Code 179 needs a place in the table, or the walk would throw at it. The value itself does not
  // go into the result.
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
  // Must follow the walk, which fills the colour words that DropWord works on. `what` names the
  // style by its handle in hexadecimal, and the same three colours that came through ColourWord
  // are the ones handled.
  if (!AtLeast(v, Version::R2004)) {
    const std::string what = fmt::format("the multileader style {:X}", style.handle.value);
    for (StyleColour* c : {&f.leaderColour, &f.textColour, &f.blockColour}) c->DropWord(what, v);
  }
  return f;
}

// Members are appended as their tags of code 340 come, so their order is kept and a handle given
// twice appears twice.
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

// Pairs each entity (code 331) with the sort handle (code 5) that follows it. The two result lists
// grow together, so they have equal length and equal indices belong together: the tags 331 "2A", 5
// "2B" append 0x2A to `entities` and 0x2B to `sortHandles`. A broken pair throws, since it would
// shift every later pair.
SortEntsTableFields SortEntsTableOf(const kit::DbObject& table) {
  SortEntsTableFields f;
  std::optional<std::uint64_t> entity;  // the entity of the pair begun, which its sort handle ends
  TagWalk(table, {{330, Ref(f.block)},
                  {331,
                   [&](const kit::Tag& t) {
                     // A second entity while one is still waiting means that the first had no sort
                     // handle.
                     if (entity) {
                       throw std::runtime_error(
                           fmt::format("the SORTENTSTABLE {:X} names the entity {} without the "
                                       "handle it sorts as",
                                       table.handle.value, kit::Handle(*entity).Hex()));
                     }
                     entity = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value;
                   }},
                  {5,
                   [&](const kit::Tag& t) {
                     if (!entity) {
                       throw std::runtime_error(
                           fmt::format("the SORTENTSTABLE {:X} gives the sort handle {} for no "
                                       "entity",
                                       table.handle.value, t.text));
                     }
                     f.entities.push_back(*entity);
                     f.sortHandles.push_back(kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value);
                     // Emptied so that the next code 5 without an entity of its own is refused and
                     // does not reuse this one.
                     entity.reset();
                   }}})
      .Run();
  // The takers see a missing handle only when another entity follows, so an entity left over at
  // the end is caught here.
  if (entity) {
    throw std::runtime_error(fmt::format("the SORTENTSTABLE {:X} names the entity {} without the handle it sorts as",
                                         table.handle.value, kit::Handle(*entity).Hex()));
  }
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

// Reads the index and the true colour apart, as either may be missing, and decides between them
// after the walk, whatever order they came in.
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
    // A true colour wins over the index: 0xFF8000 becomes the word 0xC2FF8000. The index is
    // cleared last because IndexColourWord still reads it in the same statement.
    f.colour.word = rgb ? 0xC2000000u | *rgb : IndexColourWord(f.colour.index), f.colour.index = 0;
  } else {
    // For older versions the index read from code 63 stands alone, and a true colour is dropped.
    f.colour.word = 0;
  }
  return f;
}

// Turns each value into an item of its code, form and raw bytes, and has them encoded in one go at
// the end. Text is the exception: it is kept as UTF-16 in the item, and the version and code page
// go to the encoder with it.
XrecordFields XrecordOf(const kit::DbObject& record, Version v, int codePage) {
  XrecordFields f;
  std::vector<XrecordItem> items;
  const kit::TagList& tags = TagsOf(record);
  bool clonedSeen = false;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const kit::Tag& t = tags[i];
    if (t.code == 100) continue;
    // Code 280 can also be an ordinary value. The first one counts as the flag if no value has
    // come before it; the tags 280, 280 give a flag and then an item, and the tags 1, 280 give two
    // items.
    if (t.code == 280 && !clonedSeen && items.empty()) {  // the record's cloning flag comes before its values
      clonedSeen = true;
      f.cloning = static_cast<std::uint16_t>(t.Integer());
      continue;
    }
    XrecordItem item;
    item.code = t.code;
    try {
      // An unknown code makes FormOf throw. The error is replaced by one that names the record and
      // the code.
      item.form = XrecordItem::FormOf(t.code);
    } catch (const std::exception&) {
      throw std::runtime_error(
          fmt::format("the XRECORD {:X} holds the group code {}, which a DWG extension record "
                      "has no place for",
                      record.handle.value, t.code));
    }
    using enum XrecordItem::Form;
    // The enumerators brought in above hide the helpers Text and Real in this scope, and a bare
    // Handle would be an enumerator as well, so the type must be written kit::Handle.
    switch (item.form) {
      case Text:
        item.isWide = true, item.wide = Utf8ToUtf16(t.text);
        break;
      case Point: {
        // The exchange format gives a point's coordinates as three tags, the y ten codes on and the z twenty.
        double xyz[3] = {t.Real(), 0, 0};
        // Looks ahead for the y and then the z. A point of code 10 followed by 20 and 30 takes all
        // three tags, while 10 followed by 20 alone keeps z at 0. If the y is missing the loop
        // stops at once, and a 30 would become an item of its own.
        for (int axis = 1; axis < 3 && i + 1 < tags.size() && tags[i + 1].code == t.code + 10 * axis; ++axis) {
          // Advancing the outer index marks the tag as used; without it the coordinate would come
          // up again as a separate value.
          xyz[axis] = tags[++i].Real();
        }
        // Writes all three coordinates, given or not, so a point is always 24 bytes.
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
        // The tag's text holds the chunk's raw bytes, which are copied unchanged. A chunk of
        // exactly 255 bytes still passes the check above.
        item.bytes.assign(t.text.begin(), t.text.end());
        break;
    }
    items.push_back(std::move(item));
  }
  f.data = EncodeXrecord(items, AtLeast(v, Version::R2007), codePage, 30);
  return f;
}

namespace {

// A style's colour from its index and, where the tags give one, its true colour, in the form of the version `v`.
void StyleColourOf(StyleColour& c, std::int16_t index, std::optional<std::uint32_t> rgb, Version v,
                   const std::string& what) {
  c.names = 0, c.colourName = {}, c.bookName = {};
  // The true colour comes first, then the special index 257, then any other index: 0x123456 gives
  // 0xC2123456 whatever the index says. The mask keeps stray high bits out of the part that tells
  // the kind of colour.
  c.word = rgb ? 0xC2000000u | (*rgb & 0xFFFFFF) : (index == 257 ? 0xC8000000u : IndexColourWord(index));
  c.index = 0;
  // Comes last, as the word must be complete before it is dropped for an older version.
  if (!AtLeast(v, Version::R2004)) c.DropWord(what, v);
}

}  // namespace

// Reads both layouts of a visual style into the same fields. The older one goes by code, the newer
// one by the position of each property. Colours and, in the newer layout, the two levels are held
// back until all tags are read, because they depend on tags that may come later. `later` is
// written in the newer layout alone, so the caller's value stays in the older one.
VisualStyleFields VisualStyleOf(const kit::DbObject& style, Version v, std::size_t& later) {
  VisualStyleFields f;
  const std::string what = fmt::format("the visual style {:X}", style.handle.value);
  const kit::TagList& tags = TagsOf(style);
  const auto unplaced = [&](const kit::Tag& t) {
    return std::runtime_error(
        fmt::format("the VISUALSTYLE {:X} holds the group code {}, which its DWG fields have no place for",
                    style.handle.value, t.code));
  };
  // Before 2010 each value has a code of its own; from then on the type is followed by a count of properties, each
  // ending in a tag of code 176. Where the opacity or the specular highlight is off, 2007 keeps its level negated.
  const bool listed = std::any_of(tags.begin(), tags.end(), [](const kit::Tag& t) { return t.code == 176; });
  // The places 0 to 4 match the order of `places` further down: face, intersection, obscured,
  // edge, silhouette. A pair made by its true colour alone has index 0, which does no harm as the
  // true colour wins.
  std::map<int, std::pair<std::int16_t, std::optional<std::uint32_t>>> colours;  // by the field's place
  std::optional<double> opacity, specular;
  if (!listed) {
    bool typed = false;
    for (const kit::Tag& t : tags) {
      const auto whole = [&] { return t.Integer(); };
      switch (t.code) {
        case 100:
          break;
        case 2:
          f.description.value = t.text;
          break;
        case 70:
          // In this layout there is no count, so a second 70 has no meaning and is refused.
          if (typed) throw unplaced(t);
          f.type = static_cast<std::uint32_t>(whole()), typed = true;
          break;
        case 71:
          f.faceLighting = static_cast<std::uint16_t>(whole());
          break;
        case 72:
          f.faceLightingQuality = static_cast<std::uint16_t>(whole());
          break;
        case 73:
          f.faceColourMode = static_cast<std::uint16_t>(whole());
          break;
        case 90:
          f.faceModifiers = static_cast<std::uint32_t>(whole());
          break;
        case 40:
          // Taken as it stands, sign included. `opacity` stays empty in this layout, so the sign
          // rule after the branches does not touch the value; the same goes for the specular
          // level.
          f.faceOpacity = t.Real();
          break;
        case 41:
          f.faceSpecular = t.Real();
          break;
        case 63:
          colours[0].first = static_cast<std::int16_t>(whole());
          break;
        case 421:
          colours[0].second = static_cast<std::uint32_t>(whole());
          break;
        case 74:
          f.edgeModel = static_cast<std::uint16_t>(whole());
          break;
        case 91:
          f.edgeStyle = static_cast<std::uint32_t>(whole());
          break;
        case 64:
          colours[1].first = static_cast<std::int16_t>(whole());
          break;
        case 65:
          colours[2].first = static_cast<std::int16_t>(whole());
          break;
        case 75:
          f.obscuredLinetype = static_cast<std::uint16_t>(whole());
          break;
        case 175:
          f.intersectionLinetype = static_cast<std::uint16_t>(whole());
          break;
        case 42:
          f.creaseAngle = t.Real();
          break;
        case 92:
          f.edgeModifiers = static_cast<std::uint32_t>(whole());
          break;
        case 66:
          colours[3].first = static_cast<std::int16_t>(whole());
          break;
        case 424:
          colours[3].second = static_cast<std::uint32_t>(whole());
          break;
        case 425:
          colours[4].second = static_cast<std::uint32_t>(whole());
          break;
        case 43:
          f.edgeOpacity = t.Real();
          break;
        case 76:
          f.edgeWidth = static_cast<std::uint16_t>(whole());
          break;
        case 77:
          f.overhang = static_cast<std::uint16_t>(whole());
          break;
        case 78:
          f.jitter = static_cast<std::uint16_t>(whole());
          break;
        case 67:
          colours[4].first = static_cast<std::int16_t>(whole());
          break;
        case 79:
          f.silhouetteWidth = static_cast<std::uint16_t>(whole());
          break;
        case 170:
          f.haloGap = static_cast<std::uint8_t>(whole());
          break;
        case 171:
          f.isolines = static_cast<std::uint16_t>(whole());
          break;
        case 290:
          f.hidePrecision = whole() != 0;
          break;
        case 174:
          f.edgeStyleApply = static_cast<std::uint16_t>(whole());
          break;
        case 93:
          f.displaySettings = static_cast<std::uint32_t>(whole());
          break;
        case 44:
          // Rounded to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
          f.brightness = static_cast<std::int32_t>(std::lround(t.Real()));
          break;
        case 173:
          f.shadowType = static_cast<std::uint16_t>(whole());
          break;
        case 291:
          f.internalUse = whole() != 0;
          break;
        case 62:
        case 45:
          // Every file of these versions gives 5 and 0 here, for a style whose DWG holds neither; another value
          // would have no place in it.
          if (t.code == 62 ? whole() != 5 : t.Real() != 0) throw unplaced(t);
          break;
        default:
          throw unplaced(t);
      }
    }
  } else {
    // The description, the type, how the style was made (177, which DWG 2007 has no place for and which says
    // nothing a reader draws by), whether it is for the program's own use, and the count.
    std::size_t at = 0;
    // The first 70 is the type and the second the count, at which the loop stops with `at` still
    // on it. Running off the end means there was no second 70.
    for (bool typed = false; at < tags.size(); ++at) {
      const kit::Tag& t = tags[at];
      if (t.code == 70 && typed) break;
      if (t.code == 100 || t.code == 177) continue;
      if (t.code == 2) {
        f.description.value = t.text;
      } else if (t.code == 70) {
        f.type = static_cast<std::uint32_t>(t.Integer()), typed = true;
      } else if (t.code == 291) {
        f.internalUse = t.Integer() != 0;
      } else {
        throw unplaced(t);
      }
    }
    if (at >= tags.size()) {
      throw std::runtime_error(
          fmt::format("the VISUALSTYLE {:X} gives no count of its properties", style.handle.value));
    }
    ++at;  // the count, which the tags of code 176 bear out
    // Starts with one open list. A 176 closes it by opening the next, so the tags 90, 176, 290,
    // 176 give two filled lists and an empty third. Properties without tags keep their empty list,
    // so that those after them keep their positions.
    std::vector<std::vector<const kit::Tag*>> properties(1);
    for (; at < tags.size(); ++at) {
      if (tags[at].code == 176) {
        properties.emplace_back();
      } else if (tags[at].code != 100) {
        properties.back().push_back(&tags[at]);
      }
    }
    // Removes the list opened by the last 176, which would otherwise count as one more property.
    if (properties.back().empty()) properties.pop_back();
    // Gives the first tag of property i, or null where it is missing or empty. The helpers below
    // then leave the field at its default, so a short list is accepted.
    const auto one = [&](std::size_t i) -> const kit::Tag* {
      return i < properties.size() && !properties[i].empty() ? properties[i].front() : nullptr;
    };
    const auto whole = [&](std::size_t i, auto& field) {
      if (const kit::Tag* t = one(i)) field = static_cast<std::remove_reference_t<decltype(field)>>(t->Integer());
    };
    const auto real = [&](std::size_t i, double& field) {
      if (const kit::Tag* t = one(i)) field = t->Real();
    };
    // A colour may take two tags in its property, the index in 62 and the true colour in 420, so
    // all of the property's tags are looked at and not just the first.
    const auto colour = [&](std::size_t i, int place) {
      for (const kit::Tag* t : i < properties.size() ? properties[i] : std::vector<const kit::Tag*>{}) {
        if (t->code == 62) colours[place].first = static_cast<std::int16_t>(t->Integer());
        if (t->code == 420) colours[place].second = static_cast<std::uint32_t>(t->Integer());
      }
    };
    // From here on the position gives the meaning and the tag's code is not checked. Moving one
    // index would fill a field with its neighbour's value.
    whole(0, f.faceLighting), whole(1, f.faceLightingQuality), whole(2, f.faceColourMode), whole(3, f.faceModifiers);
    double level = 0;
    // Held in optionals so that an absent level leaves the field's default alone, sign included.
    if (one(4)) real(4, level), opacity = level;
    if (one(5)) real(5, level), specular = level;
    colour(6, 0), whole(7, f.edgeModel), whole(8, f.edgeStyle), colour(9, 1), colour(10, 2);
    whole(11, f.obscuredLinetype), whole(12, f.intersectionLinetype), real(13, f.creaseAngle);
    whole(14, f.edgeModifiers), colour(15, 3), real(16, f.edgeOpacity), whole(17, f.edgeWidth);
    whole(18, f.overhang), whole(19, f.jitter), colour(20, 4), whole(21, f.silhouetteWidth), whole(22, f.haloGap);
    whole(23, f.isolines);
    if (const kit::Tag* t = one(24)) f.hidePrecision = t->Integer() != 0;
    whole(25, f.displaySettings);
    if (const kit::Tag* t = one(26)) f.brightness = static_cast<std::int32_t>(std::lround(t->Real()));
    whole(27, f.shadowType);
    constexpr std::size_t kHeldBy2007 = 28;
    // The 28 positions are 0 to 27, the last being the shadow type. A style of 30 properties
    // reports 2 as later ones, which are counted and not read.
    later = properties.size() > kHeldBy2007 ? properties.size() - kHeldBy2007 : 0;
  }
  // Waits until the face modifiers are known. A level of 0.6 stays 0.6 with bit 1 set and becomes
  // -0.6 without it; the absolute value keeps an already negative level from turning positive. The
  // specular level follows bit 2 in the same way.
  if (opacity) f.faceOpacity = (f.faceModifiers & 1) != 0 ? *opacity : -std::abs(*opacity);
  if (specular) f.faceSpecular = (f.faceModifiers & 2) != 0 ? *specular : -std::abs(*specular);
  StyleColour* places[] = {&f.faceMonoColour, &f.intersectionColour, &f.obscuredColour, &f.edgeColour,
                           &f.silhouetteColour};
  for (const auto& [place, c] : colours) StyleColourOf(*places[place], c.first, c.second, v, what);
  // The colours the tags do not give keep the form of the version too.
  if (!AtLeast(v, Version::R2004)) {
    for (int place = 0; place < 5; ++place) {
      // Colours that came from tags went through StyleColourOf, which has already dropped their
      // word, so they are passed over here.
      if (!colours.contains(place)) places[place]->DropWord(what, v);
    }
  }
  return f;
}

// Reads a head and then up to three rows, where the same code can mean different things in each
// part. `form` reports the oldest form that holds everything found: it starts at 2004 and goes up
// to 2007 when a row gives a data type, a unit type or a format.
TableStyleFields TableStyleOf(const kit::DbObject& style, const NameLookup& names, Version& form) {
  TableStyleFields f;
  form = Version::R2004;
  int row = -1;  // each row begins with its text style
  bool described = false;
  // Builds the colour afresh, so nothing of an earlier value remains. Index 257 has a word of its
  // own, and the others are left to IndexColourWord.
  const auto colourOf = [](StyleColour& c, const kit::Tag& t) {
    const auto index = static_cast<std::int16_t>(t.Integer());
    c = StyleColour{};
    c.word = index == 257 ? 0xC8000000u : IndexColourWord(index), c.index = 0;
  };
  for (const kit::Tag& t : TagsOf(style)) {
    if (t.code == 100) continue;
    if (row < 0) {
      switch (t.code) {
        case 280:
          // Before the description: the version of the form of 2010 (0 in every file); after it, the title's.
          if (!described) {
            if (t.Integer() != 0) {
              throw std::runtime_error(
                  fmt::format("the TABLESTYLE {:X} is of the version {} of its form, which "
                              "came after DWG 2007",
                              style.handle.value, t.Integer()));
            }
          } else {
            f.titleSuppressed = t.Integer() != 0;
          }
          // In this switch `continue` goes on to the next tag, while the `break` of code 7 falls
          // through to the row handling below. A new head code must end in `continue`, or its tag
          // would be used as an index into rows with row at -1.
          continue;
        case 3:
          f.description.value = t.text, described = true;
          continue;
        case 70:
          f.flowDirection = static_cast<std::uint16_t>(t.Integer());
          continue;
        case 71:
          f.flags = static_cast<std::uint16_t>(t.Integer());
          continue;
        case 40:
          f.horizontalMargin = t.Real();
          continue;
        case 41:
          f.verticalMargin = t.Real();
          continue;
        case 281:
          f.headerSuppressed = t.Integer() != 0;
          continue;
        case 7:
          break;
        default:
          throw std::runtime_error(
              fmt::format("the TABLESTYLE {:X} holds the group code {} before its rows", style.handle.value, t.code));
      }
    }
    if (t.code == 7) {
      // Rows are numbered from 0, so the fourth text style makes `row` 3 and throws before the
      // array is touched.
      if (++row >= 3) {
        throw std::runtime_error(fmt::format("the TABLESTYLE {:X} holds more than three rows", style.handle.value));
      }
      f.rows[static_cast<std::size_t>(row)].textStyle = names.TextStyle(t.text);
      continue;
    }
    TableStyleFields::Row& r = f.rows[static_cast<std::size_t>(row)];
    // Three runs of six codes address the same six borders, and the offset in the run is the
    // border's index: 276, 286 and 66 all belong to border 2, as its line weight, visibility and
    // colour.
    if (t.code >= 274 && t.code <= 279) {
      r.borders[static_cast<std::size_t>(t.code - 274)].lineWeight = static_cast<std::int16_t>(t.Integer());
    } else if (t.code >= 284 && t.code <= 289) {
      r.borders[static_cast<std::size_t>(t.code - 284)].visible = t.Integer() != 0;
    } else if (t.code >= 64 && t.code <= 69) {
      colourOf(r.borders[static_cast<std::size_t>(t.code - 64)].colour, t);
    } else {
      switch (t.code) {
        case 140:
          r.textHeight = t.Real();
          break;
        case 170:
          r.alignment = static_cast<std::uint16_t>(t.Integer());
          break;
        case 62:
          colourOf(r.textColour, t);
          break;
        case 63:
          colourOf(r.fillColour, t);
          break;
        case 283:
          r.fillOn = t.Integer() != 0;
          break;
        case 90:
          r.dataType = static_cast<std::uint32_t>(t.Integer()), form = Version::R2007;
          break;
        case 91:
          r.unitType = static_cast<std::uint32_t>(t.Integer()), form = Version::R2007;
          break;
        case 1:
          r.format.value = t.text, form = Version::R2007;
          break;
        default:
          throw std::runtime_error(
              fmt::format("the TABLESTYLE {:X} holds the group code {} in a row, which its DWG "
                          "fields have no place for",
                          style.handle.value, t.code));
      }
    }
  }
  return f;
}

namespace {

// Walks the tags of a cell style map, whose formats nest between marks of code 1 ("TABLEFORMAT_BEGIN") and 309
// ("TABLEFORMAT_END"), each value in its place.
class CellStyleTags {
 public:
  explicit CellStyleTags(const kit::DbObject& map) : map_(map), tags_(TagsOf(map)) {}

  // Takes the next tag that is not a subclass marker and moves past it, or throws if its code is
  // not the one asked for. The other readers go through here, so the order of their calls must be
  // the order of the tags.
  const kit::Tag& Take(int code) {
    Skip();
    if (at_ >= tags_.size() || tags_[at_].code != code) Refuse(code);
    return tags_[at_++];
  }
  void Mark(int code, std::string_view text) {
    if (Take(code).text != text) {
      // Take has already moved on, so the offending tag is the one before the cursor.
      throw std::runtime_error(fmt::format("the CELLSTYLEMAP {:X} holds \"{}\" where \"{}\" belongs", map_.handle.value,
                                           tags_[at_ - 1].text, text));
    }
  }
  // Looks without taking, apart from passing subclass markers, so optional parts can be tested
  // first. Without a text any tag of the code matches.
  bool At(int code, std::string_view text = {}) {
    Skip();
    return at_ < tags_.size() && tags_[at_].code == code && (text.empty() || tags_[at_].text == text);
  }
  bool Done() {
    Skip();
    return at_ >= tags_.size();
  }
  std::uint32_t Whole(int code) { return static_cast<std::uint32_t>(Take(code).Integer()); }
  /// A count of `items` that follow it, each of at least `tagsEach` tags, held to the tags that remain.
  std::size_t Count(int code, std::string_view items, std::size_t tagsEach) {
    // Read in a statement of its own, before the remaining tags are worked out, so that the
    // count's own tag is not among them.
    const std::int64_t count = Take(code).Integer();
    return CountWithin("CELLSTYLEMAP", map_.handle.value, count, tags_.size() - at_, items, tagsEach);
  }
  double Real(int code) { return Take(code).Real(); }
  std::uint64_t Ref(int code) { return kit::Handle::FromHex(Take(code).text).value_or(kit::Handle{}).value; }
  // A colour as its index, with the true colour after it where it has one.
  StyleColour Colour() {
    const auto index = static_cast<std::int16_t>(Take(62).Integer());
    StyleColour c;
    c.index = 0;
    c.word = index == 257 ? 0xC8000000u : IndexColourWord(index);
    if (At(420)) c.word = 0xC2000000u | (static_cast<std::uint32_t>(Take(420).Integer()) & 0xFFFFFF);
    // The name is optional, and bit 1 of `names` records that it is there.
    if (At(430)) c.colourName.value = Take(430).text, c.names |= 1;
    return c;
  }

 private:
  void Skip() {
    while (at_ < tags_.size() && tags_[at_].code == 100) ++at_;
  }
  [[noreturn]] void Refuse(int code) const {
    throw std::runtime_error(
        at_ < tags_.size()
            ? fmt::format("the CELLSTYLEMAP {:X} holds the group code {} where its DWG fields have code {}",
                          map_.handle.value, tags_[at_].code, code)
            : fmt::format("the CELLSTYLEMAP {:X} ends where its DWG fields have code {}", map_.handle.value, code));
  }

  // Both this and the tag list are references, so the reader must not outlive the object it walks.
  const kit::DbObject& map_;
  const kit::TagList& tags_;
  std::size_t at_ = 0;
};

// Reads one format from its begin mark to its end mark and leaves the cursor just after it.
// Several reads share a line through the comma operator, which runs them left to right; as each
// call uses up a tag, swapping two would read the wrong ones. Made into arguments of one call,
// they would lose that order.
TableFormat TableFormatOf(CellStyleTags& in) {
  TableFormat f;
  in.Mark(1, "TABLEFORMAT_BEGIN");
  f.type = in.Whole(90), f.dataFlags = static_cast<std::uint16_t>(in.Whole(170));
  // An end mark straight after the type and flags means a format without content, whose other
  // members keep their defaults.
  if (!in.At(309)) {
    f.overrides = in.Whole(91), f.mergeFlags = in.Whole(92), f.background = in.Colour();
    f.contentLayout = in.Whole(93);
    in.Mark(300, "CONTENTFORMAT");
    in.Mark(1, "CONTENTFORMAT_BEGIN");
    ContentFormat& c = f.content;
    c.overrides = in.Whole(90), c.flags = in.Whole(91), c.dataType = in.Whole(92), c.unitType = in.Whole(93);
    c.format.value = in.Take(300).text;
    c.rotation = in.Real(40), c.blockScale = in.Real(140), c.alignment = in.Whole(94), c.textColour = in.Colour();
    c.textStyle = in.Ref(340), c.textHeight = in.Real(144);
    in.Mark(309, "CONTENTFORMAT_END");
    f.marginOverrides = static_cast<std::uint16_t>(in.Whole(171));
    // The margins are optional. When the mark is there, all the values must follow, as the loop
    // asks for one tag for every margin the format has.
    if (in.At(301, "MARGIN")) {
      in.Mark(301, "MARGIN");
      in.Mark(1, "CELLMARGIN_BEGIN");
      for (double& m : f.margins) m = in.Real(40);
      in.Mark(309, "CELLMARGIN_END");
    }
    // The count is checked before the vector is sized, with at least one tag for each border, so a
    // count that the tags could not fill does not decide an allocation.
    f.borders.resize(in.Count(94, "borders", 1));  // an edge of 0 is the whole border
    for (TableFormat::Border& b : f.borders) {
      b.edge = in.Whole(95);
      if (b.edge == 0) continue;
      in.Mark(302, "GRIDFORMAT");
      in.Mark(1, "GRIDFORMAT_BEGIN");
      b.overrides = in.Whole(90), b.type = in.Whole(91), b.colour = in.Colour();
      b.lineWeight = static_cast<std::int32_t>(in.Take(92).Integer()), b.linetype = in.Ref(340);
      b.visible = in.Whole(93), b.spacing = in.Real(40);
      in.Mark(309, "GRIDFORMAT_END");
    }
  }
  in.Mark(309, "TABLEFORMAT_END");
  return f;
}

}  // namespace

// Reads the counted styles and then insists on the end of the tags. The format of a style comes
// before its CELLSTYLE_BEGIN mark, so it must be read first.
CellStyleMapFields CellStyleMapOf(const kit::DbObject& map) {
  CellStyleMapFields f;
  CellStyleTags in(map);
  // Each style takes its mark, the least of a table format (its marks, type and flags) and its own marks, id, class
  // and name.
  f.styles.resize(in.Count(90, "cell styles", 10));
  for (CellStyleMapFields::CellStyle& c : f.styles) {
    in.Mark(300, "CELLSTYLE");
    c.format = TableFormatOf(in);
    in.Mark(1, "CELLSTYLE_BEGIN");
    c.id = in.Whole(90), c.styleClass = in.Whole(91), c.name.value = in.Take(300).text;
    in.Mark(309, "CELLSTYLE_END");
  }
  // A count that is too low would leave styles unread without any mismatch so far, so the leftover
  // tags are refused here.
  if (!in.Done()) {
    throw std::runtime_error(
        fmt::format("the CELLSTYLEMAP {:X} holds more than its {} cell styles", map.handle.value, f.styles.size()));
  }
  return f;
}

}  // namespace mbx::kit::dwg
