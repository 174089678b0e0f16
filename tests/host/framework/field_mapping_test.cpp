/*
 * These tests follow a field mapping from JSON text to a form that a copy can use. Parse reads the
 * text and refuses malformed entries; Resolve then needs the input's fields to check the names and
 * fill in what the text left out. FromInput builds a mapping straight from the fields instead.
 * Errors are checked by a piece of their message, so rewording one can break a test here.
 */
#include "host/framework/field_mapping.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mbx::host::framework {
namespace {

using geodata::Field;
using geodata::FieldType;

geodata::Fields InputFields() {
  auto make = [](std::string name, FieldType type, int length = 0) {
    Field field;
    field.name = std::move(name);
    field.type = type;
    field.length = length;
    return field;
  };
  return geodata::Fields({make("OBJECTID", FieldType::ObjectId), make("SHAPE", FieldType::Geometry),
                          make("NAME", FieldType::String, 30), make("POP", FieldType::Integer),
                          make("AREA", FieldType::Double)});
}

TEST(FieldMapping, ParsesAndCompletesFromTheFirstInput) {
  FieldMapping mapping = FieldMapping::Parse(R"({"fields": [
      {"name": "LABEL", "rule": "JOIN", "joiner": "-", "inputs": ["name", "POP"]},
      {"name": "SHORT", "inputs": [{"field": "NAME", "start": 0, "end": 1}]},
      {"name": "N", "rule": "count", "inputs": ["AREA"]},
      {"name": "BIG", "type": "bigint", "inputs": ["POP"]},
      {"name": "P", "type": "double", "precision": 5, "scale": 2, "alias": "Pop.", "inputs": ["POP"]}]})");
  // Types come from the entry if it gives one, and otherwise from the rule and the input: JOIN
  // gives text and count gives an integer, even though AREA is a double.
  mapping.Resolve(InputFields());
  ASSERT_EQ(mapping.Count(), 5u);
  EXPECT_EQ(mapping.At(0).rule, MergeRule::Join);
  EXPECT_EQ(mapping.At(0).output.type, FieldType::String);
  EXPECT_EQ(mapping.At(0).inputs[0].field, "NAME");  // the input's own spelling
  EXPECT_EQ(mapping.At(1).output.type, FieldType::String);
  // The length is taken from NAME as a whole and is not narrowed to the two characters that the
  // entry selects.
  EXPECT_EQ(mapping.At(1).output.length, 30);
  EXPECT_EQ(mapping.At(1).inputs[0], (FieldMapInput{"NAME", 0, 1}));
  EXPECT_EQ(mapping.At(2).output.type, FieldType::Integer);
  EXPECT_EQ(mapping.At(3).output.type, FieldType::BigInteger);
  EXPECT_EQ(mapping.At(4).output.precision, 5);
  EXPECT_EQ(mapping.At(4).output.scale, 2);
  EXPECT_EQ(mapping.At(4).output.alias, "Pop.");

  // The written form reads back as the same mapping.
  FieldMapping again = FieldMapping::Parse(mapping.ToJson());
  again.Resolve(InputFields());
  // Both sides are compared as JSON after resolving, so whatever ToJson writes must survive being
  // parsed and resolved again.
  EXPECT_EQ(again.ToJson(), mapping.ToJson());
}

TEST(FieldMapping, FromInputSkipsIdsAndShapes) {
  const FieldMapping mapping = FieldMapping::FromInput(InputFields());
  // Five input fields less the object id and the geometry leave NAME, POP and AREA, in input
  // order.
  ASSERT_EQ(mapping.Count(), 3u);
  EXPECT_EQ(mapping.At(0).output.name, "NAME");
  EXPECT_EQ(mapping.At(0).output.length, 30);
  // A start and end of -1 stand for the whole value.
  EXPECT_EQ(mapping.At(2).inputs, (std::vector<FieldMapInput>{{"AREA", -1, -1}}));
}

TEST(FieldMapping, RefusesWhatItCannotUse) {
  // Each pair holds a bad text and a piece of the message it must cause. Most texts are a bare
  // array, which Parse accepts as well as an object with "fields".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "not valid JSON"},
      {R"({"maps": []})", "array of field maps"},
      {R"([{"inputs": ["NAME"]}])", "has no \"name\""},
      {R"([{"name": "A"}])", "non-empty \"inputs\""},
      {R"([{"name": "A", "type": "number", "inputs": ["NAME"]}])", "unknown type \"number\""},
      {R"([{"name": "A", "rule": "median", "inputs": ["NAME"]}])", "unknown rule \"median\""},
      {R"([{"name": "A", "inputs": [{"field": "NAME", "start": 3, "end": 1}]}])", "ends before it starts"},
      {R"([{"name": "A", "inputs": [{"field": "NAME", "start": -5}]}])", "out of range"},
      {R"([{"name": "A", "length": "wide", "inputs": ["NAME"]}])", "whole number"},
  };
  for (const auto& [text, expected] : cases) {
    try {
      FieldMapping::Parse(text);
      // This records the failure without leaving the test, so the remaining texts are still tried.
      // An exception of another type is not caught here and fails the test.
      ADD_FAILURE() << "accepted " << text;
    } catch (const FieldMappingError& error) {
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
  }
}

TEST(FieldMapping, UnknownInputFieldIsNamed) {
  // Parse accepts both names because it has no fields to check against; the unknown one is found
  // in Resolve.
  FieldMapping mapping = FieldMapping::Parse(R"([{"name": "A", "inputs": ["NAME", "NAM"]}])");
  try {
    mapping.Resolve(InputFields());
    FAIL() << "resolved an unknown field";
  } catch (const FieldMappingError& error) {
    // The comma is part of the check: "NAM" alone would also be found inside "NAME".
    EXPECT_NE(std::string(error.what()).find("NAM,"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace mbx::host::framework
