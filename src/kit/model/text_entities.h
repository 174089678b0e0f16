#pragma once
// Texts, attributes and shapes.
#include <cstdint>
#include <string>

#include "kit/model/entity.h"

namespace mbx::kit {

/// What single-line text, attributes and attribute definitions share; positions in object coordinates.
struct TextData {
  Point3 insertion;
  Point3 alignment;  // used when either justification is not 0
  double height = 2.5;
  double rotation = 0;  // radians
  double widthFactor = 1;
  double oblique = 0;  // radians
  double thickness = 0;
  std::string value;
  std::string style = "Standard";
  std::int16_t generation = 0;  // 2 backward, 4 upside down
  std::int16_t horizontal = 0;  // 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit
  std::int16_t vertical = 0;    // 0 baseline, 1 bottom, 2 middle, 3 top
  Vector3 normal = kZAxis;

  template <class A>
  void Fields(A& a) {
    a(39, thickness), a(10, insertion), a(40, height), a(1, value), a.Angle(50, rotation), a(41, widthFactor);
    a.Angle(51, oblique), a(7, style), a(71, generation), a(72, horizontal);
    if (a.Reading() || horizontal != 0 || vertical != 0) a(11, alignment);
    a(210, normal);
  }
};

struct Text : EntityOf<Text, EntityKind::Text> {
  TextData text;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbText");
    text.Fields(a);
    a.Subclass("AcDbText");
    a(73, text.vertical);
  }
};

/// An attribute's value in an insert. Flags: 1 invisible, 2 constant, 4 verify, 8 preset.
struct Attrib : EntityOf<Attrib, EntityKind::Attrib> {
  TextData text;
  std::string tag;
  std::int16_t flags = 0;
  std::int16_t fieldLength = 0;
  bool IsConstant() const { return flags & 2; }
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbText");
    text.Fields(a);
    a.Subclass("AcDbAttribute");
    a(2, tag), a(70, flags), a(73, fieldLength), a(74, text.vertical);
  }
};

/// An attribute definition in a block; `text.value` is the default value.
struct AttDef : EntityOf<AttDef, EntityKind::AttDef> {
  TextData text;
  std::string tag;
  std::string prompt;
  std::int16_t flags = 0;
  std::int16_t fieldLength = 0;
  bool IsConstant() const { return flags & 2; }
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbText");
    text.Fields(a);
    a.Subclass("AcDbAttributeDefinition");
    a(3, prompt), a(2, tag), a(70, flags), a(73, fieldLength), a(74, text.vertical);
  }
};

/// Multiline text in world coordinates: its direction is `xDirection` unless that is zero, then `rotation`.
struct MText : EntityOf<MText, EntityKind::MText> {
  Point3 insertion;
  Vector3 normal = kZAxis;
  Vector3 xDirection{1, 0, 0};
  double height = 2.5;
  double referenceWidth = 0;
  double rotation = 0;  // radians; only when xDirection is absent
  double lineSpacingFactor = 1;
  std::int16_t attachment = 1;  // 1-9: top/middle/bottom x left/centre/right
  std::int16_t drawingDirection = 1;
  std::int16_t lineSpacingStyle = 1;
  std::string value;  // with its inline formatting codes
  std::string style = "Standard";
  /// From 2004 on, what is drawn behind the text: its flags (1 a fill, 2 the fill in the drawing's background
  /// colour, 16 a frame), and for a fill the margin around the text, its colour and its transparency, as a DWG keeps
  /// them.
  std::int32_t backgroundFlags = 0;
  double backgroundScale = 1.5;
  Color backgroundColour;
  std::int32_t backgroundTransparency = 0;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbMText");
    a(10, insertion), a(40, height), a(41, referenceWidth), a(71, attachment), a(72, drawingDirection);
    a.LongText(1, 3, value), a(7, style), a(210, normal), a(11, xDirection);
    if (a.Reading()) a.Angle(50, rotation);
    a(73, lineSpacingStyle), a(44, lineSpacingFactor);
  }
};

/// A shape from a shape file, by name.
struct Shape : EntityOf<Shape, EntityKind::Shape> {
  Point3 insertion;
  double size = 1;
  std::string name;
  double rotation = 0, widthFactor = 1, oblique = 0, thickness = 0;
  Vector3 normal = kZAxis;
  // Binary drawings name the shape by its number in the shape file and the text style that loads that file.
  std::int16_t number = 0;
  Handle style;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbShape");
    a(39, thickness), a(10, insertion), a(40, size), a(2, name), a.Angle(50, rotation), a(41, widthFactor);
    a.Angle(51, oblique), a(210, normal);
  }
};

}  // namespace mbx::kit
