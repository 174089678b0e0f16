#include "cad/schema_names.h"

namespace mbx::cad {

const std::array<std::string_view, kSchemaNameCount>& CadSchemaNames() {
  static const std::array<std::string_view, kSchemaNameCount> names = {
      "Entity",     "CadLayer",  "Attrib",     "XData",     "XtrProp",   "MSLink",    "TxtProp",   "Area",
      "Line",       "Point",     "MultiPatch", "CadDoc",    "ObjectID",  "EntID",     "DocID",     "Shape",
      "OwnerID",    "CadType",   "Entity",     "Level",     "Color",     "FillColor", "GGroup",    "LineWt",
      "Layer",      "Handle",    "RefName",    "Class",     "Linetype",  "LTScale",   "Width",     "Thickness",
      "CadAngle",   "CadModel",  "Elevation",  "ExtX",      "ExtY",      "ExtZ",      "ScaleX",    "ScaleY",
      "ScaleZ",     "QrotW",     "QrotX",      "QrotY",     "QrotZ",     "LyrName",   "LyrNum",    "LvlDesc",
      "LyrColor",   "LyrLineWt", "LyrLnType",  "LyrFrzn",   "LyrLock",   "LyrOn",     "LyrVPFrzn", "LvlPlot",
      "LyrHandle",  "Linktype",  "DBType",     "MSCatID",   "MSLink",    "MSLink2",   "MSValue",   "DXFNum",
      "RegApp",     "XDList",    "AttrFlag",   "SetName",   "AttrTag",   "AttrHndl",  "AttrType",  "AttrStr",
      "AttrLong",   "AttrDbl",   "TxtValue",   "TxtMemo",   "TxtHt",     "TxtRotate", "TxtWidth",  "TxtOblique",
      "TxtGenType", "TxtJust",   "VertAlign",  "TxtStyle",  "TxtFont",   "TxtBoxHt",  "TxtBoxWd",  "TxtRefWd",
      "TxtAttach",  "TxtDir",    "LnSpace",    "SpaceFact", "DocName",   "DocPath",   "DocType",   "DocVer",
      "XData",      "XDStr",     "XDBool",     "XDLayer",   "XDBin",     "XDHandle",  "XDPoint",   "XDDouble",
      "XDAngle",    "XDInt8",    "XDInt16",    "XDInt32",   "ADEColName"};
  return names;
}

const std::vector<CadFieldDef>& EntityFields() {
  static const std::vector<CadFieldDef> fields = {
      {"ObjectID", 4, FieldType::ObjectId, 1}, {"EntID", 4, FieldType::Long, 2},
      {"DocID", 4, FieldType::Long, 3},        {"OwnerID", 4, FieldType::Long, 4},
      {"CadType", 32, FieldType::Text, 5},     {"Level", 4, FieldType::Long, 6},
      {"Color", 2, FieldType::Short, 7},       {"LineWt", 2, FieldType::Short, 8},
      {"Layer", 255, FieldType::Text, 9},      {"Handle", 16, FieldType::Text, 10},
      {"RefName", 255, FieldType::Text, 11},   {"Class", 255, FieldType::Text, 12},
      {"Linetype", 255, FieldType::Text, 13},  {"LTScale", 8, FieldType::Double, 14},
      {"Width", 8, FieldType::Double, 15},     {"Thickness", 8, FieldType::Double, 16},
      {"CadAngle", 8, FieldType::Double, 17},  {"CadModel", 255, FieldType::Text, 18},
      {"ExtX", 8, FieldType::Double, 19},      {"ExtY", 8, FieldType::Double, 20},
      {"ExtZ", 8, FieldType::Double, 21},      {"ScaleX", 8, FieldType::Double, 22},
      {"ScaleY", 8, FieldType::Double, 23},    {"ScaleZ", 8, FieldType::Double, 24},
      {"QrotW", 8, FieldType::Double, 25},     {"QrotX", 8, FieldType::Double, 26},
      {"QrotY", 8, FieldType::Double, 27},     {"QrotZ", 8, FieldType::Double, 28},
      {"Elevation", 8, FieldType::Double, 29}, {"FillColor", 2, FieldType::Short, 30},
      {"GGroup", 2, FieldType::Short, 31}};
  return fields;
}

const std::vector<CadFieldDef>& CadLayerFields() {
  static const std::vector<CadFieldDef> fields = {
      {"ObjectID", 4, FieldType::ObjectId, 1}, {"DocID", 4, FieldType::Long, 2},
      {"LyrName", 255, FieldType::Text, 3},    {"LyrNum", 4, FieldType::Long, 4},
      {"LvlDesc", 255, FieldType::Text, 5},    {"LyrColor", 2, FieldType::Short, 6},
      {"LyrLineWt", 2, FieldType::Short, 7},   {"LyrLnType", 255, FieldType::Text, 8},
      {"LyrFrzn", 2, FieldType::Short, 9},     {"LyrLock", 2, FieldType::Short, 10},
      {"LyrOn", 2, FieldType::Short, 11},      {"LyrVPFrzn", 2, FieldType::Short, 12},
      {"LvlPlot", 2, FieldType::Short, 13},    {"LyrHandle", 16, FieldType::Text, 14}};
  return fields;
}

const std::vector<CadFieldDef>& CadDocFields() {
  static const std::vector<CadFieldDef> fields = {
      {"ObjectID", 4, FieldType::ObjectId, 1}, {"Shape", 0, FieldType::Geometry, 2},
      {"DocName", 255, FieldType::Text, 3},    {"DocPath", 1025, FieldType::Text, 4},
      {"DocType", 255, FieldType::Text, 5},    {"DocVer", 16, FieldType::Text, 6}};
  return fields;
}

const std::vector<CadFieldDef>& TxtPropFields() {
  static const std::vector<CadFieldDef> fields = {
      {"ObjectID", 4, FieldType::ObjectId, 1}, {"EntID", 4, FieldType::Long, 2},
      {"TxtValue", 255, FieldType::Text, 3},   {"TxtMemo", 2049, FieldType::Text, 4},
      {"TxtHt", 8, FieldType::Double, 5},      {"TxtRotate", 8, FieldType::Double, 6},
      {"TxtWidth", 8, FieldType::Double, 7},   {"TxtOblique", 8, FieldType::Double, 8},
      {"TxtGenType", 32, FieldType::Text, 9},  {"TxtJust", 32, FieldType::Text, 10},
      {"VertAlign", 32, FieldType::Text, 11},  {"TxtStyle", 255, FieldType::Text, 12},
      {"TxtFont", 255, FieldType::Text, 13},   {"TxtBoxHt", 8, FieldType::Double, 14},
      {"TxtBoxWd", 8, FieldType::Double, 15},  {"TxtRefWd", 8, FieldType::Double, 16},
      {"TxtAttach", 4, FieldType::Long, 17},   {"TxtDir", 4, FieldType::Long, 18},
      {"LnSpace", 4, FieldType::Long, 19},     {"SpaceFact", 8, FieldType::Double, 20}};
  return fields;
}

const std::vector<CadFieldDef>& XDataFields() {
  static const std::vector<CadFieldDef> fields = {
      {"ObjectID", 4, FieldType::ObjectId, 1}, {"EntID", 4, FieldType::Long, 2}, {"XDList", 2049, FieldType::Text, 3}};
  return fields;
}

const std::vector<CadFieldDef>& XtrPropFields() {
  static const std::vector<CadFieldDef> fields = {{"ObjectID", 4, FieldType::ObjectId, 1},
                                                  {"EntID", 4, FieldType::Long, 2}};
  return fields;
}

const std::vector<CadFieldDef>& MSLinkFields() {
  static const std::vector<CadFieldDef> fields = {
      {"ObjectID", 4, FieldType::ObjectId, 1}, {"EntID", 4, FieldType::Long, 2},    {"Linktype", 4, FieldType::Long, 3},
      {"DBType", 128, FieldType::Text, 4},     {"MSCatID", 4, FieldType::Long, 5},  {"MSLink", 4, FieldType::Long, 6},
      {"MSLink2", 4, FieldType::Long, 7},      {"MSValue", 255, FieldType::Text, 8}};
  return fields;
}

const std::vector<CadFieldDef>& AttribFields() {
  static const std::vector<CadFieldDef> fields = {
      {"ObjectID", 4, FieldType::ObjectId, 1}, {"EntID", 4, FieldType::Long, 2},
      {"OwnerID", 4, FieldType::Long, 3},      {"AttrFlag", 4, FieldType::Long, 4},
      {"SetName", 255, FieldType::Text, 5},    {"AttrTag", 64, FieldType::Text, 6},
      {"AttrHndl", 17, FieldType::Text, 7},    {"AttrType", 4, FieldType::Long, 8},
      {"AttrStr", 255, FieldType::Text, 9},    {"AttrLong", 4, FieldType::Long, 10},
      {"AttrDbl", 8, FieldType::Double, 11}};
  return fields;
}

const std::vector<CadFieldDef>& GeometryFields() {
  static const std::vector<CadFieldDef> fields = {
      {"ObjectID", 4, FieldType::ObjectId, 1}, {"Shape", 0, FieldType::Geometry, 2}, {"EntID", 4, FieldType::Long, 3}};
  return fields;
}

}  // namespace mbx::cad
