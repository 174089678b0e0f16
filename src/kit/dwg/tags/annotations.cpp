/*
 * Fills the DWG field lists of annotation-like entities from their DXF tags by table lookup. Each
 * reader builds tables from group codes to small functions bound to its own result, and a TagWalk
 * passes the tags through the table of the current subclass, since one code can mean different
 * things in two subclasses. Those functions hold references, so results, tables and walk must stay
 * in place until Run returns. What depends on the whole entity, such as style names, counts and
 * combined flags, is settled after Run. A code without an entry in its table raises an error,
 * while TaggedEntityPartOf reads the common part and passes over codes it does not use.
 */
#include "kit/dwg/tags/annotations.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "kit/dwg/tags/kept_tags.h"

namespace mbx::kit::dwg {
namespace {

constexpr double kToRadians = std::numbers::pi / 180;

using Take = std::function<void(const kit::Tag&)>;
using Fields = std::map<int, Take>;

// Gives a view into the caller's own characters, so it copies nothing and must not outlive them. A
// carriage return is cut at the end only; text of nothing but blanks comes back empty.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Walks an entity's tags in order, subclass by subclass, giving each to the field that its code names in its
// subclass. The tags before the first subclass listed are the common part of the entity. A group nested in the
// tags (a multileader's context, leaders and lines, from "NAME{" to "}") is walked by the field that opens it,
// from where the walk stands.
class TagWalk {
 public:
  // Keeps references and copies no tags, so the entity must outlive the walk and every function
  // that captures it.
  explicit TagWalk(const kit::UnknownEntity& e) : entity_(e), tags_(TagsOf(e)) {}

  // Throws at the first tag that has no place, so a result is complete only if this returns. The
  // tables are held by pointer and must live as long as the call.
  void Run(const std::vector<std::pair<std::string_view, const Fields*>>& subclasses) {
    const Fields* fields = nullptr;
    while (at_ < tags_.size()) {
      // The position moves on before the tag is handed over. A field that opens a nested group
      // therefore starts at the tag after the opener, and when it returns this loop resumes after
      // the closer.
      const kit::Tag& t = tags_[at_++];
      if (t.code == 100) {
        const std::string_view name = Trimmed(t.text);
        const auto found =
            std::find_if(subclasses.begin(), subclasses.end(), [&](const auto& s) { return s.first == name; });
        // A listed subclass switches the table, also when it comes a second time. AcDbEntity is
        // let through only before the first listed subclass; after that, any unlisted name is
        // refused.
        if (found != subclasses.end()) {
          fields = found->second;
        } else if (fields != nullptr || name != "AcDbEntity") {
          throw Error(fmt::format("holds the subclass {}, which its DWG fields have no place for", name));
        }
        continue;
      }
      // Tags of the common part are passed over here without a check, because no table is chosen
      // yet.
      if (fields != nullptr) Give(*fields, t);
    }
    // Reached also by an entity with no tags at all, which would otherwise give back untouched
    // default fields.
    if (fields == nullptr) throw Error("names none of the subclasses that its DWG fields are read from");
  }

  /// The tags of a nested group up to the tag of code `closer` that ends it.
  void Nested(const Fields& fields, int closer) {
    while (at_ < tags_.size()) {
      const kit::Tag& t = tags_[at_++];
      // Both the code and the brace must match. A tag with the closing code but another text goes
      // on to the table, which refuses it unless it has an entry for that code.
      if (t.code == closer && Trimmed(t.text) == "}") return;
      // A new subclass marker cannot stand inside a group, so it ends the search and the group
      // counts as unclosed, as it does when the tags run out.
      if (t.code == 100) break;
      Give(fields, t);
    }
    throw Error(fmt::format("opens a group that no group code {} ends", closer));
  }

  // Builds the exception and leaves the throwing to the caller. With handle 0x2F on a WIPEOUT, a
  // message reads "the WIPEOUT 2F counts 4 clip vertices but gives 3", so `what` has to start with
  // a verb.
  std::runtime_error Error(std::string_view what) const {
    return std::runtime_error(fmt::format("the {} {:X} {}", entity_.dxfName, entity_.handle.value, what));
  }

 private:
  // Runs once per tag, so a code that repeats overwrites a plain field with its last value and
  // adds to a list.
  void Give(const Fields& fields, const kit::Tag& t) const {
    const auto field = fields.find(t.code);
    if (field == fields.end()) {
      throw Error(fmt::format("holds the group code {}, which its DWG fields have no place for", t.code));
    }
    field->second(t);
  }

  const kit::UnknownEntity& entity_;
  const kit::TagList& tags_;
  // The index of the next tag to read, shared by Run and by Nested at any depth; that is how an
  // inner group uses up tags the outer loop then does not see.
  std::size_t at_ = 0;
};

// The function returned keeps a reference to `v`, as do the makers below that take a field: the
// field may not move or die before the walk is over.
template <class T>
Take Whole(T& v) {
  return [&v](const kit::Tag& t) { v = static_cast<T>(t.Integer()); };
}
Take Real(double& v) {
  return [&v](const kit::Tag& t) { v = t.Real(); };
}
/// A percentage, which the exchange format and a DWG hold from 0 to 100: a value outside refuses the object.
Take Percent(std::uint8_t& v, const TagWalk& walk, std::string_view name) {
  return [&v, &walk, name](const kit::Tag& t) {
    // Checked at 64 bits before it is narrowed to a byte; narrowed first, 256 would turn into 0
    // and pass.
    const std::int64_t given = t.Integer();
    if (given < 0 || given > 100) throw walk.Error(fmt::format("has the {} {}, outside 0 to 100", name, given));
    v = static_cast<std::uint8_t>(given);
  };
}
Take Degrees(double& v) {
  return [&v](const kit::Tag& t) { v = t.Real() * kToRadians; };
}
// Any number but 0 counts as true, not just 1.
Take Flag(bool& v) {
  return [&v](const kit::Tag& t) { v = t.Integer() != 0; };
}
// Takes the text as it stands, blanks and carets included; Careted is the maker that decodes
// carets.
Take Text(StoredText& v) {
  return [&v](const kit::Tag& t) { v.value = t.text; };
}
// A text whose control characters the exchange format gives as a caret and the character 64 on ("^J" a new line),
// and a caret itself as a caret and a space.
Take Careted(StoredText& v) {
  return [&v](const kit::Tag& t) {
    // Starts afresh, so a repeated tag replaces the text and does not lengthen it.
    v.value.clear();
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      // A caret at the very end gets a null as its neighbour, which matches neither case below, so
      // the caret is kept as it is.
      const char next = i + 1 < t.text.size() ? t.text[i + 1] : '\0';
      if (t.text[i] == '^' && (next == ' ' || (next >= '@' && next <= '_'))) {
        // For "A^JB" the J is 74, and 74 - 64 gives 10, a new line between A and B. The range from
        // '@' to '_' yields 0 to 31; a caret before any other character, as in "^a", stays a plain
        // caret.
        v.value.push_back(next == ' ' ? '^' : static_cast<char>(next - '@'));
        // Steps over the second character of the pair, which would otherwise be added as text too.
        ++i;
      } else {
        v.value.push_back(t.text[i]);
      }
    }
  };
}
Take Name(std::string& v) {
  return [&v](const kit::Tag& t) { v = t.text; };
}
// Reads the handle as hexadecimal text. Text that does not parse gives the value of a default
// Handle and raises no error.
Take Ref(std::uint64_t& v) {
  return
      [&v](const kit::Tag& t) { v = kit::Handle::FromHex(std::string(Trimmed(t.text))).value_or(kit::Handle{}).value; };
}
// A colour as the exchange format gives it from 2004 on: the 32-bit value.
Take ColourWord(StyleColour& c) {
  // The cast keeps the bit pattern of a negative number: -1056964608 becomes 0xC1000000. Index and
  // names are reset so that the word alone gives the colour.
  return [&c](const kit::Tag& t) { c.word = static_cast<std::uint32_t>(t.Integer()), c.index = 0, c.names = 0; };
}
// Something that no version written holds: ignored only where it is what files without it imply.
Take Implied(const TagWalk& walk, std::int64_t implied) {
  return [&walk, implied](const kit::Tag& t) {
    if (t.Integer() != implied) {
      throw walk.Error(fmt::format("sets the group code {} to {}, which came after DWG 2007", t.code, t.Integer()));
    }
  };
}
// The entry itself is the point: without one, the walk would refuse the code.
Take Ignored() {
  return [](const kit::Tag&) {};
}

// The exchange format puts y ten codes and z twenty codes after x: code 10 fills from 10, 20 and
// 30, and code 210 from 210, 220 and 230. An axis with no tag keeps the value the point had.
void Point(Fields& f, int code, Point3& p) { f[code] = Real(p.x), f[code + 10] = Real(p.y), f[code + 20] = Real(p.z); }
// A flat point; its elevation, where the tags give one, must be none.
void Point(Fields& f, int code, Point2& p, const TagWalk& walk) {
  f[code] = Real(p.x), f[code + 10] = Real(p.y);
  // An elevation of 0 is accepted and dropped. The message takes 20 off the code to name the point
  // by its x: for tag 33 it speaks of point 13.
  f[code + 20] = [&walk](const kit::Tag& t) {
    if (t.Real() != 0) throw walk.Error(fmt::format("gives the flat point {} an elevation", t.code - 20));
  };
}
// A point that repeats: each x begins a new one.
void Points(Fields& f, int code, std::vector<Point3>& list) {
  // The tags 10, 20, 30, 10, 20 make two points, the second with z 0. The y and z go to the last
  // point begun and are passed over when there is none.
  f[code] = [&list](const kit::Tag& t) { list.push_back({t.Real(), 0, 0}); };
  f[code + 10] = [&list](const kit::Tag& t) {
    if (!list.empty()) list.back().y = t.Real();
  };
  f[code + 20] = [&list](const kit::Tag& t) {
    if (!list.empty()) list.back().z = t.Real();
  };
}
// Pairs of points that repeat, `start` beginning each pair.
template <class Pair>
void Pairs(Fields& f, int start, int end, std::vector<Pair>& list) {
  // Makes the function for one coordinate: `point` picks the start or end of the pair, `a` the
  // axis within it. Only the x of the start is made with `begins` true, so the other five
  // coordinates go to the pair already open.
  const auto axis = [&list](Point3 Pair::*point, double Point3::*a, bool begins) {
    return [&list, point, a, begins](const kit::Tag& t) {
      // An end or a y that comes before any start x opens a pair of its own, which keeps back()
      // valid.
      if (begins || list.empty()) list.emplace_back();
      list.back().*point.*a = t.Real();
    };
  };
  f[start] = axis(&Pair::start, &Point3::x, true);
  f[start + 10] = axis(&Pair::start, &Point3::y, false), f[start + 20] = axis(&Pair::start, &Point3::z, false);
  f[end] = axis(&Pair::end, &Point3::x, false);
  f[end + 10] = axis(&Pair::end, &Point3::y, false), f[end + 20] = axis(&Pair::end, &Point3::z, false);
}

// Call it after Run, when the list is full. Without a count tag there is nothing to compare and
// any length passes, while a stated 0 does require an empty list.
void CheckCount(const TagWalk& walk, std::optional<std::size_t> said, std::size_t given, std::string_view what) {
  if (said && *said != given) throw walk.Error(fmt::format("counts {} {} but gives {}", *said, what, given));
}

// The optional tells a count that was not given from a count of 0. A negative number is raised to
// 0 first, as the conversion to an unsigned size would make it huge.
Take Counted(std::optional<std::size_t>& n) {
  return [&n](const kit::Tag& t) { n = static_cast<std::size_t>(std::max<std::int64_t>(t.Integer(), 0)); };
}

// A multileader's leader lines: their points, and the stretches of their segments left undrawn.
Fields LeaderLineFields(MLeaderLine& line, const TagWalk& walk) {
  Fields f;
  Points(f, 10, line.points);
  // Each 90 opens an entry in segmentBreaks, and the breaks that follow belong to it until the
  // next 90.
  f[90] = [&line](const kit::Tag& t) { line.segmentBreaks.push_back({static_cast<std::uint32_t>(t.Integer()), {}}); };
  // Looks up the last entry anew on each call. A reference kept from an earlier call could dangle,
  // because adding an entry may move the vector's storage. Breaks given before any 90 get a
  // default entry.
  const auto breaks = [&line]() -> std::vector<LeaderBreak>& {
    if (line.segmentBreaks.empty()) line.segmentBreaks.emplace_back();
    return line.segmentBreaks.back().breaks;
  };
  // The x of the start opens a break; the five codes below fill in the rest of it.
  f[11] = [breaks](const kit::Tag& t) { breaks().push_back({{t.Real(), 0, 0}, {}}); };
  for (const auto& [code, end, axis] :
       std::initializer_list<std::tuple<int, bool, double Point3::*>>{{21, false, &Point3::y},
                                                                      {31, false, &Point3::z},
                                                                      {12, true, &Point3::x},
                                                                      {22, true, &Point3::y},
                                                                      {32, true, &Point3::z}}) {
    // Copies the flag and the axis into the function, since it is called long after this loop and
    // its list are gone.
    f[code] = [breaks, atEnd = end, member = axis](const kit::Tag& t) {
      std::vector<LeaderBreak>& b = breaks();
      if (b.empty()) b.emplace_back();
      (atEnd ? b.back().end : b.back().start).*member = t.Real();
    };
  }
  f[91] = Whole(line.index);
  // The cast makes the expected value -1056964608, the signed 32-bit form. Implied compares at 64
  // bits, where this differs from 3238002688.
  f[92] = Implied(walk, static_cast<std::int32_t>(0xC1000000));  // the line's own colour, by block
  return f;
}

// Needs a walk it can change, as code 304 reads on through the tags of a whole leader line.
Fields LeaderFields(MLeaderRoot& root, TagWalk& walk) {
  Fields f;
  f[290] = Flag(root.contentValid), f[291] = Flag(root.unknown);
  Point(f, 10, root.connection), Point(f, 11, root.direction);
  Pairs(f, 12, 13, root.breaks);
  f[90] = Whole(root.index), f[40] = Real(root.landingDistance);
  f[304] = [&root, &walk](const kit::Tag& t) {
    if (Trimmed(t.text) != "LEADER_LINE{") throw walk.Error(fmt::format("opens the group \"{}\" in a leader", t.text));
    MLeaderLine& line = root.lines.emplace_back();
    // The table for the line is a temporary bound to this one line. It lives until Nested returns,
    // and no other line is added to the root before then, so the reference stays good.
    walk.Nested(LeaderLineFields(line, walk), 305);
  };
  f[271] = Implied(walk, 0);  // the direction the leader attaches in
  return f;
}

// The table returned refers to `c`, `walk` and `matrixFilled`, which must all outlive it. The
// caller owns `matrixFilled` because the check on it can be made only after the walk.
Fields ContextFields(MLeaderContext& c, TagWalk& walk, std::size_t& matrixFilled) {
  Fields f;
  MLeaderText& x = c.text;
  MLeaderBlock& b = c.block;
  f[40] = Real(c.scale), f[41] = Real(c.textHeight), f[140] = Real(c.arrowSize), f[145] = Real(c.landingGap);
  Point(f, 10, c.contentBase);
  f[174] = Whole(c.leftAttachment), f[175] = Whole(c.rightAttachment), f[176] = Whole(c.textAlignment);
  f[177] = Whole(c.attachment), f[290] = Flag(c.hasText), f[296] = Flag(c.hasBlock);
  // Here 304 is the text of the content, while in a leader the same code opens a leader line; the
  // table in use decides which.
  f[304] = Text(x.text), f[340] = Ref(x.style);
  Point(f, 11, x.normal), Point(f, 12, x.location), Point(f, 13, x.direction);
  f[42] = Real(x.rotation), f[43] = Real(x.width), f[44] = Real(x.height), f[45] = Real(x.lineSpacingFactor);
  f[170] = Whole(x.lineSpacingStyle), f[90] = ColourWord(x.colour), f[171] = Whole(x.alignment);
  f[172] = Whole(x.flowDirection), f[91] = ColourWord(x.backgroundColour), f[141] = Real(x.backgroundScale);
  f[92] = Whole(x.backgroundTransparency), f[291] = Flag(x.backgroundFill), f[292] = Flag(x.backgroundMask);
  f[173] = Whole(x.columnType), f[293] = Flag(x.autoHeight), f[142] = Real(x.columnWidth);
  f[143] = Real(x.columnGutter), f[294] = Flag(x.columnFlowReversed);
  // Each 144 adds one column size, in the order of the tags.
  f[144] = [&x](const kit::Tag& t) { x.columnSizes.push_back(t.Real()); };
  f[295] = Flag(x.wordBreak);
  f[341] = Ref(b.block);
  Point(f, 14, b.normal), Point(f, 15, b.location), Point(f, 16, b.scale);
  f[46] = Real(b.rotation), f[93] = ColourWord(b.colour);
  f[47] = [&b, &matrixFilled](const kit::Tag& t) {
    // Values beyond the matrix are not stored but still counted, so that MultiLeaderOfTags can
    // refuse a matrix that is too long as well as one that is too short.
    if (matrixFilled < b.transform.size()) b.transform[matrixFilled] = t.Real();
    ++matrixFilled;
  };
  Point(f, 110, c.base), Point(f, 111, c.baseDirection), Point(f, 112, c.baseVertical);
  f[297] = Flag(c.normalReversed);
  f[302] = [&c, &walk](const kit::Tag& t) {
    if (Trimmed(t.text) != "LEADER{") throw walk.Error(fmt::format("opens the group \"{}\" in its context", t.text));
    MLeaderRoot& root = c.roots.emplace_back();
    // Leaves the leader with just the lines its own groups add, whatever a fresh root starts with.
    root.lines.clear();
    walk.Nested(LeaderFields(root, walk), 303);
  };
  // The bottom and top attachments of the text came after 2007.
  f[272] = Implied(walk, 9), f[273] = Implied(walk, 9);
  return f;
}

}  // namespace

// Covers the tags that TagWalk::Run passes over, and does not throw for a code it has no use for.
TaggedEntityPart TaggedEntityPartOf(const kit::UnknownEntity& e) {
  TaggedEntityPart part;
  std::optional<std::size_t> size;
  for (const kit::Tag& t : TagsOf(e)) {
    // Stopping here matters because later subclasses reuse these codes: in a multileader's own
    // fields, 92 is a text colour and not a picture size.
    if (t.code == 100 && Trimmed(t.text) != "AcDbEntity") break;  // the entity's own fields begin
    if (t.code == 92 || t.code == 160) size = static_cast<std::size_t>(std::max<std::int64_t>(t.Integer(), 0));
    // The picture comes in pieces that are joined in order. With a stated size of 300, pieces of
    // 127, 127 and 46 bytes are kept; if the last had 45, the sum of 299 would drop the picture.
    if (t.code == 310) part.graphics.insert(part.graphics.end(), t.text.begin(), t.text.end());
    if (t.code == 440) part.transparency = static_cast<std::uint32_t>(t.Integer());
  }
  // A picture that is not the size it says is not one a reader could draw: the entity is written without it.
  if (!size || *size != part.graphics.size()) part.graphics.clear();
  return part;
}

ToleranceFields ToleranceOfTags(const kit::UnknownEntity& e, const NameLookup& names) {
  ToleranceFields f;
  std::string style;
  TagWalk walk(e);
  Fields fields{{3, Name(style)}, {1, Careted(f.text)}};
  Point(fields, 10, f.insertion), Point(fields, 11, f.xDirection), Point(fields, 210, f.normal);
  walk.Run({{"AcDbFcf", &fields}});
  // The name is known only once the walk is done. A result of 0 is taken as no such style, which
  // leads to the standard one.
  f.dimStyle = names.DimStyle(style);
  if (f.dimStyle == 0) f.dimStyle = names.DimStyle("Standard");
  return f;
}

WipeoutFields WipeoutOfTags(const kit::UnknownEntity& e) {
  WipeoutFields f;
  // Drops any outline that fresh fields start with, so that the vertices counted below are those
  // of the tags.
  f.clip.clear();
  std::optional<std::size_t> count;
  TagWalk walk(e);
  Fields fields{{90, Whole(f.classVersion)},
                {340, Ref(f.imageDef)},
                {360, Ref(f.reactor)},
                {70, Whole(f.display)},
                {280, Flag(f.clipping)},
                {281, Percent(f.brightness, walk, "brightness")},
                {282, Percent(f.contrast, walk, "contrast")},
                {283, Percent(f.fade, walk, "fade")},
                {71, Whole(f.clipType)},
                {91, Counted(count)}};
  Point(fields, 10, f.insertion), Point(fields, 11, f.uVector), Point(fields, 12, f.vVector);
  Point(fields, 13, f.size, walk);
  // Each 14 begins a vertex with y 0 and the 24 after it sets the y.
  fields[14] = [&f](const kit::Tag& t) { f.clip.push_back({t.Real(), 0}); };
  fields[24] = [&f](const kit::Tag& t) {
    if (!f.clip.empty()) f.clip.back().y = t.Real();
  };
  fields[290] = Implied(walk, 0);  // the clip keeps what is inside it
  // Some writers give a wipeout the raster image's subclass before its own.
  walk.Run({{"AcDbRasterImage", &fields}, {"AcDbWipeout", &fields}});
  // The count is compared before the clip type is looked at, so a wrong count is what gets
  // reported when both are off.
  CheckCount(walk, count, f.clip.size(), "clip vertices");
  // Type 1 needs exactly two opposite entries in the list, its corners; type 2 is held to no
  // number of vertices here; any other type is refused below.
  if (f.clipType == 1 && f.clip.size() != 2) {
    throw walk.Error(fmt::format("clips to a rectangle of {} corners, not 2", f.clip.size()));
  }
  if (f.clipType != 1 && f.clipType != 2) throw walk.Error(fmt::format("clips in the way {}", f.clipType));
  return f;
}

namespace {

// The common part of a dimension of a class of its own, as its AcDbDimension subclass gives it, with the definition
// point there; its block and style by name.
class DimensionTags {
 public:
  // The definition point is passed in apart from `d` because its place differs: ArcDimensionOfTags
  // gives its point10, LargeRadialDimensionOfTags its centre.
  DimensionTags(DimensionFields& d, Point3& point10)
      : d_(d),
        fields_{{280, Ignored()},  // the version of the dimension's own data, always 0
                {2, Name(block_)},
                {3, Name(style_)},
                {70, Whole(kind_)},
                {71, Whole(d.attachment)},
                {72, Whole(d.lineSpacingStyle)},
                {41, Real(d.lineSpacingFactor)},
                {42, Real(d.measurement)},
                {73, Flag(d.unknown)},
                {74, Flag(d.flipArrow1)},
                {75, Flag(d.flipArrow2)},
                {1, Name(d.text)},
                {53, Degrees(d.textRotation)},
                {51, Degrees(d.horizontalDirection)}} {
    Point(fields_, 10, point10), Point(fields_, 11, textMidpoint_), Point(fields_, 12, insertion_);
    Point(fields_, 210, d.normal);
  }
  // The functions in fields_ refer to members of this very object, so those of a copy would still
  // write into the original.
  DimensionTags(const DimensionTags&) = delete;
  DimensionTags& operator=(const DimensionTags&) = delete;

  const Fields* fields() const { return &fields_; }

  /// Once the walk is done: what the tags give in another form than the fields hold it.
  void Finish(const NameLookup& names) const {
    // The z of the text's midpoint serves as the elevation of the whole dimension; the z of the
    // insertion point is not carried over.
    d_.textMidpoint = {textMidpoint_.x, textMidpoint_.y}, d_.elevation = textMidpoint_.z;
    d_.insertionPoint = {insertion_.x, insertion_.y};
    // The stored flags: 1 the text at its default place (the opposite of the exchange format's 128), 2 the block
    // this dimension's alone (its 32).
    d_.flags = static_cast<std::uint8_t>(((kind_ & 128) ? 0 : 1) | ((kind_ & 32) ? 2 : 0));
    d_.dimStyle = names.DimStyle(style_);
    if (d_.dimStyle == 0) d_.dimStyle = names.DimStyle("Standard");
    // Unlike the style, the block has no fallback: the result of the lookup is stored as it comes.
    d_.block = names.Block(block_);
  }

 private:
  DimensionFields& d_;
  std::string block_, style_;
  Point3 textMidpoint_, insertion_;
  // The group 70 value as given, from which Finish uses just the bits 32 and 128. A value of 32
  // gives the stored flags 3, 160 gives 2, and 0, which also stands when the tag is absent, gives
  // 1.
  int kind_ = 0;
  Fields fields_;
};

}  // namespace

CarriedArcDimensionFields ArcDimensionOfTags(const kit::UnknownEntity& e, const NameLookup& names) {
  CarriedArcDimensionFields f;
  TagWalk walk(e);
  const DimensionTags dimension(f.dimension, f.point10);
  // Codes 41, 70 and 71 also occur in the dimension's common part with other meanings, hence a
  // table apart.
  Fields arc{{40, Real(f.startParameter)}, {41, Real(f.endParameter)}, {70, Flag(f.partial)}, {71, Flag(f.leader)}};
  Point(arc, 13, f.point13), Point(arc, 14, f.point14), Point(arc, 15, f.point15);
  Point(arc, 16, f.point16), Point(arc, 17, f.point17);
  walk.Run({{"AcDbDimension", dimension.fields()}, {"AcDbArcDimension", &arc}});
  // Must follow Run: before it, the names, points and flags that Finish converts have not been
  // read.
  dimension.Finish(names);
  return f;
}

CarriedLargeRadialDimensionFields LargeRadialDimensionOfTags(const kit::UnknownEntity& e, const NameLookup& names) {
  CarriedLargeRadialDimensionFields f;
  TagWalk walk(e);
  // Group 10 of the common part lands in the centre here.
  const DimensionTags dimension(f.dimension, f.centre);
  // 13 the centre drawn from, 14 the jog, 15 the point measured; the jog's angle in radians.
  Fields large{{40, Real(f.jogAngle)}};
  Point(large, 13, f.overrideCentre), Point(large, 14, f.jogPoint), Point(large, 15, f.chordPoint);
  walk.Run({{"AcDbDimension", dimension.fields()}, {"AcDbRadialDimensionLarge", &large}});
  dimension.Finish(names);
  return f;
}

LightFields LightOfTags(const kit::UnknownEntity& e) {
  LightFields f;
  TagWalk walk(e);
  // Both colour codes set the same word, so the later tag wins where both are given. 421 keeps the
  // low 24 bits under 0xC2000000: 16744448, which is 0xFF8000, becomes 0xC2FF8000.
  Fields fields{
      {90, Whole(f.classVersion)},
      {1, Text(f.name)},
      {70, Whole(f.type)},
      {290, Flag(f.on)},
      {291, Flag(f.plotGlyph)},
      {40, Real(f.intensity)},
      {72, Whole(f.attenuation)},
      {292, Flag(f.useLimits)},
      {41, Real(f.limitStart)},
      {42, Real(f.limitEnd)},
      {50, Degrees(f.hotspot)},
      {51, Degrees(f.falloff)},
      {293, Flag(f.castsShadows)},
      {73, Whole(f.shadowType)},
      {91, Whole(f.shadowMapSize)},
      {280, Whole(f.shadowSoftness)},
      {63, [&f](const kit::Tag& t) { f.colour.word = IndexColourWord(static_cast<std::int16_t>(t.Integer())); }},
      {421, [&f](const kit::Tag& t) { f.colour.word = 0xC2000000u | (t.Integer() & 0xFFFFFF); }}};
  Point(fields, 10, f.position), Point(fields, 11, f.target);
  walk.Run({{"AcDbLight", &fields}});
  // The word alone carries the colour, whichever of the two codes gave it.
  f.colour.index = 0, f.colour.names = 0;
  return f;
}

HelixFields HelixOfTags(const kit::UnknownEntity& e) {
  HelixFields f;
  SplineFields& s = f.spline;
  int flags = 0;
  std::optional<std::size_t> knots, controls, fits;
  // Gives the codes 210, 220 and 230 a place so that the walk accepts them; its value does not go
  // into the result.
  Point3 normal{0, 0, 1};
  TagWalk walk(e);
  Fields spline{{70, Whole(flags)},
                {71, Whole(s.degree)},
                {72, Counted(knots)},
                {73, Counted(controls)},
                {74, Counted(fits)},
                {42, Real(s.knotTolerance)},
                {43, Real(s.controlTolerance)},
                {44, Real(s.fitTolerance)},
                {40, [&s](const kit::Tag& t) { s.knots.push_back(t.Real()); }},
                {41, [&s](const kit::Tag& t) { s.weights.push_back(t.Real()); }}};
  Point(spline, 210, normal), Point(spline, 12, s.startTangent), Point(spline, 13, s.endTangent);
  Points(spline, 10, s.controlPoints), Points(spline, 11, s.fitPoints);
  // The helix reuses codes of the spline: 40 is a knot there and the radius here, 10 a control
  // point there and the base of the axis here.
  Fields helix{{90, Whole(f.majorVersion)}, {91, Whole(f.maintenanceVersion)}, {40, Real(f.radius)},
               {41, Real(f.turns)},         {42, Real(f.turnHeight)},          {290, Flag(f.counterClockwise)},
               {280, Whole(f.constraint)}};
  Point(helix, 10, f.axisBase), Point(helix, 11, f.start), Point(helix, 12, f.axis);
  walk.Run({{"AcDbSpline", &spline}, {"AcDbHelix", &helix}});
  CheckCount(walk, knots, s.knots.size(), "knots");
  CheckCount(walk, controls, s.controlPoints.size(), "control points");
  CheckCount(walk, fits, s.fitPoints.size(), "fit points");
  // Weights are all or nothing: either none, or one for each control point.
  if (!s.weights.empty() && s.weights.size() != s.controlPoints.size()) {
    throw walk.Error(fmt::format("weighs {} of its {} control points", s.weights.size(), s.controlPoints.size()));
  }
  // A flag value of 5 is 1 + 4, so closed and rational but not periodic.
  s.closed = flags & 1, s.periodic = flags & 2, s.rational = flags & 4;
  // Scenario 2 is a curve given by fit points alone. With 8 control points and 4 fit points it is
  // 1, as it is with neither kind.
  s.scenario = s.controlPoints.empty() && !s.fitPoints.empty() ? 2 : 1;
  // Has to come after the counts are checked: cleared earlier, a stated 4 fit points would be
  // compared with 0 and refused.
  if (s.scenario == 1) s.fitPoints.clear();
  return f;
}

MultiLeaderFields MultiLeaderOfTags(const kit::UnknownEntity& e) {
  MultiLeaderFields f;
  std::size_t matrixFilled = 0;
  TagWalk walk(e);
  // Built before the walk and kept in a local, so that the function for code 300 can hand it to
  // Nested while Run is under way.
  Fields context = ContextFields(f.context, walk, matrixFilled);
  // These codes are the multileader's own and differ from those of its context: 90 is the
  // overrides here and the text's colour there.
  Fields fields{{270, Ignored()},  // the version of the multileader's data, which the versions written do not store
                {340, Ref(f.style)},
                {90, Whole(f.overrides)},
                {170, Whole(f.leaderType)},
                {91, ColourWord(f.leaderColour)},
                {341, Ref(f.leaderLinetype)},
                {171, Whole(f.leaderLineWeight)},
                {290, Flag(f.landing)},
                {291, Flag(f.dogleg)},
                {41, Real(f.landingDistance)},
                {342, Ref(f.arrowBlock)},
                {42, Real(f.arrowSize)},
                {172, Whole(f.contentType)},
                {343, Ref(f.textStyle)},
                {173, Whole(f.textLeftAttachment)},
                {95, Whole(f.textRightAttachment)},
                {174, Whole(f.textAngle)},
                {175, Whole(f.textAlignment)},
                {92, ColourWord(f.textColour)},
                {292, Flag(f.textFrame)},
                {344, Ref(f.block)},
                {93, ColourWord(f.blockColour)},
                {43, Real(f.blockRotation)},
                {176, Whole(f.blockConnection)},
                {293, Flag(f.annotative)},
                {294, Flag(f.textDirectionNegative)},
                {178, Whole(f.ipeAlignment)},
                {179, Whole(f.justification)},
                {45, Real(f.scale)},
                // The text's attachment direction, its bottom and top attachments, and a leader extended to the
                // text came after 2007.
                {271, Implied(walk, 0)},
                {272, Implied(walk, 9)},
                {273, Implied(walk, 9)},
                {295, Implied(walk, 0)}};
  Point(fields, 10, f.blockScale);
  fields[300] = [&](const kit::Tag& t) {
    if (Trimmed(t.text) != "CONTEXT_DATA{") throw walk.Error(fmt::format("opens the group \"{}\"", t.text));
    walk.Nested(context, 301);
  };
  // The arrowheads of its leaders, and the labels of its block's attributes, one per tag that begins each.
  fields[94] = [&f](const kit::Tag& t) { f.arrows.push_back({t.Integer() != 0, 0}); };
  fields[345] = [&f](const kit::Tag& t) {
    // A block reference with no 94 before it gets an arrowhead of its own, so back() is never
    // called on an empty list.
    if (f.arrows.empty()) f.arrows.emplace_back();
    Ref(f.arrows.back().block)(t);
  };
  // Each 330 begins a label; the codes 177, 44 and 302 that follow fill in the last one begun.
  fields[330] = [&f](const kit::Tag& t) { Ref(f.labels.emplace_back().attributeDefinition)(t); };
  // Finds the current label at the time of each call, as the list may have grown since, and begins
  // one if there is none.
  const auto label = [&f]() -> MultiLeaderFields::BlockLabel& {
    if (f.labels.empty()) f.labels.emplace_back();
    return f.labels.back();
  };
  fields[177] = [label](const kit::Tag& t) { label().uiIndex = static_cast<std::uint16_t>(t.Integer()); };
  fields[44] = [label](const kit::Tag& t) { label().width = t.Real(); };
  fields[302] = [label](const kit::Tag& t) { label().text.value = t.text; };
  walk.Run({{"AcDbMLeader", &fields}});
  // No matrix at all is allowed, and so is a full one; 15 or 17 values are refused.
  if (matrixFilled != 0 && matrixFilled != f.context.block.transform.size()) {
    throw walk.Error(fmt::format("gives its block's matrix {} values, not 16", matrixFilled));
  }
  return f;
}

}  // namespace mbx::kit::dwg
