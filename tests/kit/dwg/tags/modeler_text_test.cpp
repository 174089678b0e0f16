// The modeler's binary form spelled as its text: each kind of value as the text form writes it, a yes-or-no value by
// the word of its record and place, and what cannot be spelled refused by the record that holds it, for the caller
// to leave the shape out; the spelled text reaches a DXF's tags and reads back as the drawing's text.

#include "kit/dwg/tags/modeler_text.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/tags/entity_tags.h"
#include "kit/dwg/tags/solids.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg {
namespace {

// Binary modeler data, built value by value as the binary form tags them.
struct Binary {
  // Each builder method appends here and returns the same object, so a record is written as one
  // chain whose call order is its byte order.
  std::vector<std::uint8_t> bytes;

  // Writes neither tag nor length; callers that need them put them in front.
  Binary& Raw(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // Low byte first. The cast to unsigned comes before the shift, so -1 gives FF FF FF FF with no
  // shift of a negative number.
  Binary& Word(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Binary& Int(std::int32_t v) { return Tag(0x04).Word(v); }
  Binary& Real(double v) { return Tag(0x06).Eight(v); }
  // Untagged, so that Point can put three of these behind a single tag. The bit cast keeps the
  // double exact, which the 17-digit expectations below depend on.
  Binary& Eight(double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  // The length takes one byte, so this form holds at most 255 characters; Literal writes a
  // four-byte length instead.
  Binary& Str(std::string_view s) { return Tag(0x07).Tag(static_cast<std::uint8_t>(s.size())).Raw(s); }
  Binary& Literal(std::string_view s) { return Tag(0x12).Word(static_cast<std::int32_t>(s.size())).Raw(s); }
  // The tag itself is the value and no byte follows it.
  Binary& Yes(bool v) { return Tag(v ? 0x0A : 0x0B); }
  Binary& Link(std::int32_t n) { return Tag(0x0C).Word(n); }
  // A record's name, its parts joined by dashes.
  Binary& Name(std::string_view name) {
    // Parts before a dash get 0x0E and the last part 0x0D, which ends the name: "plane-surface"
    // becomes 0E 05 plane 0D 07 surface. A name without a dash is one 0x0D part. On the last part
    // substr takes npos as its length and so runs to the end.
    for (std::size_t at = 0;;) {
      const std::size_t dash = name.find('-', at);
      const std::string_view part = name.substr(at, dash == std::string_view::npos ? dash : dash - at);
      Tag(dash == std::string_view::npos ? 0x0D : 0x0E).Tag(static_cast<std::uint8_t>(part.size())).Raw(part);
      if (dash == std::string_view::npos) return *this;
      at = dash + 1;
    }
  }
  Binary& Point(int tag, double x, double y, double z) {
    return Tag(static_cast<std::uint8_t>(tag)).Eight(x).Eight(y).Eight(z);
  }
  Binary& End() { return Tag(0x11); }
  // Appends any single byte; Str and Name use it for their lengths too.
  Binary& Tag(std::uint8_t t) {
    bytes.push_back(t);
    return *this;
  }
  // The head of data of the modeler 20800, holding one body.
  static Binary Head() {
    Binary b;
    // The title and the four numbers carry no tags, unlike the strings and reals after them.
    b.Raw("ACIS BinaryFile").Word(20800).Word(0).Word(1).Word(0);
    b.Str("Mondrabex tests").Str("ACIS 208.00 NT").Str("Wed Dec 30 14:00:00 2026");
    // The second real is the same double as 1e-06, which is how the text has to spell it.
    b.Real(1).Real(9.9999999999999995e-07).Real(1e-10);
    return b;
  }
};

// Strings of the head stand behind a bare length, as in "15 Mondrabex tests", while a string
// within a record is marked with @, as in "@12 208.0.4.7009".
constexpr std::string_view kHead =
    "20800 0 1 0 \n15 Mondrabex tests 14 ACIS 208.00 NT 24 Wed Dec 30 14:00:00 2026 \n1 1e-06 1e-10 \n";

TEST(ModelerTextOfBinary, SpellsEachKindOfValueAsTheTextFormWritesIt) {
  Binary b = Binary::Head();
  b.Name("asmheader").Link(-1).Int(-1).Str("208.0.4.7009").End();
  b.Name("body").Link(-1).Int(-1).Link(-1).Link(2).Link(-1).Link(5).End();
  b.Name("face").Link(-1).Int(-1).Link(-1).Link(-1).Link(-1).Link(3).Link(-1).Link(4);
  // The same false is "forward" in the first place and "out" in the third, so the word depends on
  // the place as well as on the value.
  b.Yes(false).Yes(true).Yes(false).End();
  b.Name("plane-surface").Link(-1).Int(-1).Link(-1).Point(0x13, 0, -2.5, 1e-300).Point(0x14, 0, 0, 1);
  b.Point(0x14, 1, 0, 0).Yes(true).Yes(false).Yes(false).Yes(false).Yes(false).End();
  // A cone as a drawing of 2000 spells it in its text.
  b.Name("cone-surface").Link(-1).Int(-1).Link(-1).Point(0x13, 0, 0, 0).Point(0x14, 0, 0, 1).Point(0x14, 2.5, 0, 0);
  // The first two false values here are spelled "I" and the third "forward", with reals standing
  // between them that must not disturb the count of places.
  b.Real(1).Yes(false).Yes(false).Real(-0.25).Real(0.5).Real(2.5).Yes(false);
  b.Yes(false).Yes(false).Yes(false).Yes(false).End();
  b.Name("straight-curve").Link(-1).Int(-1).Link(-1).Point(0x13, 0.1, 0.2, 0.3).Point(0x14, 1, 0, 0);
  // A true value before a bound is spelled "F" and the bound follows it. The last real needs all
  // its 17 digits to read back as the same double.
  b.Yes(true).Real(0).Yes(true).Real(10.000000000000002).End();
  // A literal is spelled with no @ and no length. It ends in a space of its own, and the text
  // still has just one before the #.
  b.Name("transform").Link(-1).Int(-1).Literal("1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear ").End();
  // Only dashes part a name, so the underscore stays within its part. Tags 0x0F and 0x10 become
  // the braces of a subtype.
  b.Name("ref_vt-eye-attrib").Link(-1).Int(-1).Link(-1).Link(-1).Link(1).Tag(0x0F).Int(3).Tag(0x10).End();
  // The closing name has no end tag, and its line accordingly has no #.
  b.Name("End-of-ACIS-data");
  EXPECT_EQ(ModelerTextOfBinary(b.bytes),
            std::string(kHead) +
                "asmheader $-1 -1 @12 208.0.4.7009 #\n"
                "body $-1 -1 $-1 $2 $-1 $5 #\n"
                "face $-1 -1 $-1 $-1 $-1 $3 $-1 $4 forward double out #\n"
                "plane-surface $-1 -1 $-1 0 -2.5 1e-300 0 0 1 1 0 0 reverse_v I I I I #\n"
                "cone-surface $-1 -1 $-1 0 0 0 0 0 1 2.5 0 0 1 I I -0.25 0.5 2.5 forward I I I I #\n"
                "straight-curve $-1 -1 $-1 0.1 0.2 0.3 1 0 0 F 0 F 10.000000000000002 #\n"
                "transform $-1 -1 1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear #\n"
                "ref_vt-eye-attrib $-1 -1 $-1 $-1 $1 { 3 } #\n"
                "End-of-ACIS-data \n");
}

TEST(ModelerTextOfBinary, RefusesWhatItCannotSpellByTheRecordThatHoldsIt) {
  // The label goes into failure messages; the last member is a piece that the exception's message
  // must contain.
  struct Case {
    const char* what;
    Binary data;
    const char* said;
  };
  std::vector<Case> cases;
  // The chain returns a reference to the temporary, so the move takes its bytes instead of copying
  // them.
  cases.push_back({"a yes-or-no value of a record of no known layout",
                   std::move(Binary::Head().Name("spline-surface").Link(-1).Int(-1).Link(-1).Yes(true).End()),
                   "a yes-or-no value of a \"spline-surface\" record"});
  cases.push_back({"a yes-or-no value within a subtype",
                   std::move(Binary::Head().Name("edge").Link(-1).Int(-1).Tag(0x0F).Yes(true).Tag(0x10).End()),
                   "of a \"edge\" record within a subtype"});
  // The first value is within the layout of a coedge; the second is the one refused.
  cases.push_back({"more yes-or-no values than the record's layout",
                   std::move(Binary::Head().Name("coedge").Link(-1).Int(-1).Yes(true).Yes(true).End()),
                   "a yes-or-no value of a \"coedge\" record"});
  cases.push_back({"an enumeration", std::move(Binary::Head().Name("vertex").Link(-1).Tag(0x15).Word(2).End()),
                   "an enumeration in a \"vertex\" record"});
  cases.push_back({"a tag of no known kind", std::move(Binary::Head().Name("point").Link(-1).Tag(0x17).End()),
                   "the tag 0x17 in a \"point\" record"});
  // Built without Head, so there is no record to name and the message speaks of the form instead.
  cases.push_back({"data of no binary title", std::move(Binary().Raw("700 0 1 0\n")), "no binary form known here"});
  for (const Case& c : cases) {
    // Caught by hand because the message is checked too. Only NotHeld is caught, so an exception
    // of another type still fails the test.
    try {
      (void)ModelerTextOfBinary(c.data.bytes);
      ADD_FAILURE() << c.what << " was spelled";
    } catch (const NotHeld& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // Data that ends inside a value is damage, not a value to leave out.
  Binary cut = Binary::Head();
  cut.Name("point").Link(-1).Int(-1).Point(0x13, 1, 2, 3);
  // Leaves the last coordinate with four of its eight bytes. The error type differs from NotHeld,
  // which lets a caller tell damage from a shape it may leave out.
  cut.bytes.resize(cut.bytes.size() - 4);
  EXPECT_THROW((void)ModelerTextOfBinary(cut.bytes), FormatError);
}

TEST(ModelerTextOfBinary, ReachesADxfAsTheTextThatTheDxfSeedReaderReadsBack) {
  Binary b = Binary::Head();
  b.Name("point").Link(-1).Int(-1).Link(-1).Point(0x13, 12.5, -3, 0).End().Name("End-of-ACIS-data");
  ModelerData data;
  // Format 2 goes in with the binary bytes; the shape read back below has format 1, its text held
  // in blocks.
  data.empty = false, data.format = 2, data.binary = b.bytes;
  const kit::TagList tags = ShapeTags(data, Version::R2004, Version::R2004);
  kit::UnknownEntity shape;
  shape.dxfName = "REGION";
  shape.Extras().unknownTags = tags;
  kit::Database db;
  const Solid3dFields back = ShapeOfTags(shape, db, Version::R2004);
  ASSERT_EQ(back.shape.format, 1);
  std::string text;
  for (const auto& block : back.shape.blocks) {
    // Characters above 32 are stored as 159 minus their code, and the same subtraction undoes it:
    // 'A' is 65, stored as 94, and 159 - 94 is 65 again. Spaces and line ends are stored as they
    // are.
    for (const std::uint8_t c : block) text.push_back(static_cast<char>(c <= 32 ? c : 159 - c));
  }
  EXPECT_EQ(text, std::string(kHead) + "point $-1 -1 $-1 12.5 -3 0 #\nEnd-of-ACIS-data \n");
  // The modeler of 2004 is newer than a DXF of 2000 holds.
  EXPECT_THROW((void)ShapeTags(data, Version::R2004, Version::R2000), NotHeld);
}

}  // namespace
}  // namespace mbx::kit::dwg
