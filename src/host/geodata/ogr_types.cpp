#include "host/geodata/ogr_types.h"

#include <ogr_api.h>
#include <ogr_feature.h>

#include <cmath>
#include <optional>

#include "base/utf8.h"
#include "host/geodata/geodata_error.h"

namespace mbx::host::geodata {
namespace {

// The largest integer a double holds exactly.
constexpr double kExactIntegerLimit = 9007199254740992.0;

// Turns a limit of a range domain into GDAL's form. A missing value stays unset, which means no
// limit on that side. OGRField is a union, so the member filled here has to be the one ValueOfRaw
// picks for the same type.
OGRField RawOf(const Variant& value, OGRFieldType type) {
  OGRField raw;
  OGR_RawField_SetUnset(&raw);
  if (value.IsMissing()) return raw;
  if (type == OFTInteger) {
    raw.Integer = value.AsInt32().value_or(0);
  } else if (type == OFTInteger64) {
    raw.Integer64 = value.AsInt64().value_or(0);
  } else {
    raw.Real = value.AsDouble().value_or(0.0);
  }
  return raw;
}

// Unset and null both come back as Null, so an open limit survives the way through RawOf and back.
// The markers are tested first, since they occupy the same union as a real value.
Variant ValueOfRaw(const OGRField& raw, OGRFieldType type) {
  if (OGR_RawField_IsUnset(&raw) || OGR_RawField_IsNull(&raw)) return Variant::Null();
  if (type == OFTInteger) return Variant(static_cast<std::int32_t>(raw.Integer));
  if (type == OFTInteger64) return Variant(static_cast<std::int64_t>(raw.Integer64));
  return Variant(raw.Real);
}

// Several of our types share one OGR type: SmallInteger and Integer are both OFTInteger, and the
// subtype set by FillOgrFieldDefinition and ToOgrDomain tells them apart. Types without a case,
// such as Guid, are kept as text.
OGRFieldType OgrTypeOf(FieldType type) {
  switch (type) {
    case FieldType::SmallInteger:
    case FieldType::Integer:
      return OFTInteger;
    case FieldType::BigInteger:
      return OFTInteger64;
    case FieldType::Single:
    case FieldType::Double:
      return OFTReal;
    case FieldType::Date:
      return OFTDateTime;
    case FieldType::Blob:
    case FieldType::Raster:
      return OFTBinary;
    default:
      return OFTString;
  }
}

}  // namespace

bool StoreKeepsCurves(WorkspaceKind kind) {
  return kind == WorkspaceKind::GeoPackage || kind == WorkspaceKind::FileGeodatabase;
}

int OgrGeometryType(const GeometryDef& def, WorkspaceKind kind) {
  OGRwkbGeometryType type = wkbUnknown;
  const bool curves = StoreKeepsCurves(kind);
  switch (def.type) {
    case geometry::GeometryType::Point:
      type = wkbPoint;
      break;
    case geometry::GeometryType::Multipoint:
      type = wkbMultiPoint;
      break;
    case geometry::GeometryType::Polyline:
      type = curves ? wkbMultiCurve : wkbMultiLineString;
      break;
    case geometry::GeometryType::Polygon:
      type = curves ? wkbMultiSurface : wkbMultiPolygon;
      break;
    case geometry::GeometryType::Null:
      type = wkbUnknown;
      break;
  }
  if (def.hasZ) type = OGR_GT_SetZ(type);
  if (def.hasM) type = OGR_GT_SetM(type);
  return type;
}

// Flattening drops Z and M first, so a point, a point Z and a point ZM meet the same case. Single
// and multi types give the same answer. Unknown types, collections and layers without geometry end
// as Null.
geometry::GeometryType GeometryTypeOfOgr(int ogrType) {
  switch (wkbFlatten(static_cast<OGRwkbGeometryType>(ogrType))) {
    case wkbPoint:
      return geometry::GeometryType::Point;
    case wkbMultiPoint:
      return geometry::GeometryType::Multipoint;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
    case wkbCurve:
      return geometry::GeometryType::Polyline;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
    case wkbSurface:
      return geometry::GeometryType::Polygon;
    default:
      return geometry::GeometryType::Null;
  }
}

void FillOgrFieldDefinition(const Field& field, WorkspaceKind kind, OGRFieldDefn& defn) {
  OGRFieldType type = OgrTypeOf(field.type);
  // A .gdb written by this GDAL has no 64-bit integer column; such fields are kept as doubles, and values that a
  // double cannot hold exactly are refused on writing rather than rounded.
  if (type == OFTInteger64 && kind == WorkspaceKind::FileGeodatabase) type = OFTReal;
  // A .dbf date column has no time of day, so a folder gets a plain date whatever the field asks
  // for. Elsewhere dateOnly decides, and FieldOfOgr restores it from OFTDate.
  if (type == OFTDateTime && (kind == WorkspaceKind::Folder || field.dateOnly)) type = OFTDate;
  defn.SetName(field.name.c_str());
  defn.SetType(type);
  // Subtypes must follow SetType, because OGRFieldDefn checks a subtype against the type already
  // set. FieldOfOgr relies on them to give back SmallInteger and Single instead of Integer and
  // Double.
  if (field.type == FieldType::SmallInteger) defn.SetSubType(OFSTInt16);
  if (field.type == FieldType::Single) defn.SetSubType(OFSTFloat32);
  if (field.type == FieldType::Guid || field.type == FieldType::GlobalId) defn.SetWidth(38);
  if (field.type == FieldType::String) {
    // A folder's .dbf has no unlimited text; 254 bytes is its widest column.
    defn.SetWidth(field.length > 0 ? field.length : kind == WorkspaceKind::Folder ? 254 : 0);
    // In a folder a length of 1000 is cut to 254 here, and 0 has already become 254 above. In
    // other stores 0 stays 0, which OGR takes as unlimited.
    if (kind == WorkspaceKind::Folder && field.length > 254) defn.SetWidth(254);
  }
  // A .dbf keeps numbers as text in columns of fixed width, so a width is set even when the field
  // names none: 24 characters, 15 of them decimals. Precision 10 with scale 3 is passed on as
  // given, while precision 40 is capped at 31. The scale counts only together with a precision.
  if (type == OFTReal && kind == WorkspaceKind::Folder) {
    defn.SetWidth(field.precision > 0 ? std::min(field.precision, 31) : 24);
    defn.SetPrecision(field.precision > 0 ? std::min(field.scale, 15) : 15);
  }
  if (type == OFTInteger && kind == WorkspaceKind::Folder && field.precision > 0) defn.SetWidth(field.precision);
  defn.SetNullable(field.nullable);
  if (!field.alias.empty()) {
    defn.SetAlternativeName(field.alias.c_str());
  } else if (kind == WorkspaceKind::FileGeodatabase) {
    // The store renames keywords ("SELECT" becomes "SELECT_"); the alias keeps the name that was asked for.
    defn.SetAlternativeName(field.name.c_str());
  }
  if (!field.domain.empty()) defn.SetDomainName(field.domain);
}

// Reverses FillOgrFieldDefinition as far as the store's column types allow. A BigInteger that went
// into a .gdb as a real column comes back as Double.
Field FieldOfOgr(const OGRFieldDefn& defn) {
  Field field;
  field.name = defn.GetNameRef();
  field.alias = defn.GetAlternativeNameRef();
  field.nullable = defn.IsNullable() != 0;
  field.domain = defn.GetDomainName();
  switch (defn.GetType()) {
    case OFTInteger:
      field.type = defn.GetSubType() == OFSTInt16 || defn.GetSubType() == OFSTBoolean ? FieldType::SmallInteger
                                                                                      : FieldType::Integer;
      field.precision = defn.GetWidth();
      break;
    case OFTInteger64:
      field.type = FieldType::BigInteger;
      field.precision = defn.GetWidth();
      break;
    case OFTReal:
      field.type = defn.GetSubType() == OFSTFloat32 ? FieldType::Single : FieldType::Double;
      field.precision = defn.GetWidth();
      field.scale = defn.GetPrecision();
      break;
    case OFTDate:
    case OFTDateTime:
      field.type = FieldType::Date;
      field.dateOnly = defn.GetType() == OFTDate;
      break;
    case OFTBinary:
      field.type = FieldType::Blob;
      break;
    default:
      field.type = defn.GetSubType() == OFSTUUID ? FieldType::Guid : FieldType::String;
      field.length = defn.GetWidth();
      break;
  }
  return field;
}

// The column's OGR type decides which union member is read; `type` merely narrows the result to 16
// bits or to Single. Unset and null fields are ruled out before the union is touched.
Variant ValueOfOgr(const OGRFeature& feature, int index, FieldType type) {
  if (!feature.IsFieldSetAndNotNull(index)) return Variant::Null();
  const OGRField* raw = feature.GetRawFieldRef(index);
  const OGRFieldType ogrType = feature.GetFieldDefnRef(index)->GetType();
  switch (ogrType) {
    case OFTInteger:
      if (type == FieldType::SmallInteger) return Variant(static_cast<std::int16_t>(raw->Integer));
      return Variant(static_cast<std::int32_t>(raw->Integer));
    case OFTInteger64:
      return Variant(static_cast<std::int64_t>(raw->Integer64));
    case OFTReal:
      if (type == FieldType::Single) return Variant(static_cast<float>(raw->Real));
      return Variant(raw->Real);
    case OFTDate:
    case OFTDateTime: {
      // The zone flag is carried over unchanged and SetOgrValue hands it back, so a date that is
      // read and written again keeps its zone.
      Date date = Date::FromCivil(raw->Date.Year, raw->Date.Month, raw->Date.Day, raw->Date.Hour, raw->Date.Minute,
                                  static_cast<double>(raw->Date.Second));
      date.zone = raw->Date.TZFlag;
      return Variant(date);
    }
    case OFTBinary: {
      const auto* bytes = raw->Binary.paData;
      return Variant(Blob(bytes, bytes + raw->Binary.nCount));
    }
    default:
      return Variant(std::string(raw->String));
  }
}

void SetOgrValue(OGRFeature& feature, int index, const Field& field, const Variant& value, WorkspaceKind kind) {
  const OGRFieldDefn* defn = feature.GetFieldDefnRef(index);
  SetOgrValue(feature, OgrColumn{index, static_cast<int>(defn->GetType()), defn->GetWidth()}, field, value, kind);
}

// Chooses by the column's OGR type, which can differ from the field's, as for a BigInteger in a
// .gdb. The caller must have converted the value to the field's type already, because the results
// of the conversions below are used as present.
void SetOgrValue(OGRFeature& feature, const OgrColumn& column, const Field& field, const Variant& value,
                 WorkspaceKind kind) {
  const int index = column.index;
  if (value.IsMissing()) {
    feature.SetFieldNull(index);
    return;
  }
  switch (static_cast<OGRFieldType>(column.type)) {
    case OFTInteger:
      feature.SetField(index, *value.AsInt32());
      return;
    case OFTInteger64:
      feature.SetField(index, static_cast<GIntBig>(*value.AsInt64()));
      return;
    case OFTReal: {
      if (field.type == FieldType::BigInteger) {
        const std::int64_t integer = *value.AsInt64();
        const auto real = static_cast<double>(integer);
        // Above 2^53 a double skips some integers. 9007199254740993 becomes 9007199254740992.0,
        // casts back to a different integer and is refused; 9007199254740994 comes back unchanged
        // and is stored. The comparison is >= because rounding can land exactly on the limit.
        if (std::fabs(real) >= kExactIntegerLimit && static_cast<std::int64_t>(real) != integer)
          throw GeodataError(Status::InvalidArgument, "The value " + std::to_string(integer) + " of field " +
                                                          field.name + " cannot be stored exactly in this store");
        feature.SetField(index, static_cast<double>(integer));
        return;
      }
      feature.SetField(index, *value.AsDouble());
      return;
    }
    case OFTDate:
    case OFTDateTime: {
      const auto date = value.ChangeType(VariantType::Date);
      const Date::Civil c = date->Get<Date>()->ToCivil();
      feature.SetField(index, c.year, c.month, c.day, c.hour, c.minute, static_cast<float>(c.second),
                       date->Get<Date>()->zone);
      return;
    }
    case OFTBinary: {
      const Blob* blob = value.Get<Blob>();
      feature.SetField(index, static_cast<int>(blob->size()), blob->data());
      return;
    }
    default: {
      // Declared outside the condition so that it outlives `held`, which may point into it. A
      // value that already holds a string is used in place.
      std::optional<std::string> converted;
      const auto* held = value.Get<std::string>();
      if (held == nullptr) held = &converted.emplace(*value.AsText());
      const std::string& text = *held;
      const int width = column.width;
      // A .dbf column is measured in bytes: a longer value would be cut, possibly inside a character.
      if (kind == WorkspaceKind::Folder && width > 0 && text.size() > static_cast<std::size_t>(width))
        throw GeodataError(Status::InvalidArgument, "Value \"" + text + "\" is longer than the " +
                                                        std::to_string(width) + " bytes of field " + field.name);
      feature.SetField(index, text.c_str());
      return;
    }
  }
}

Domain ToDomain(const OGRFieldDomain& domain) {
  Domain out;
  out.name = domain.GetName();
  out.description = domain.GetDescription();
  const OGRFieldType type = domain.GetFieldType();
  out.fieldType = type == OFTInteger64                    ? FieldType::BigInteger
                  : type == OFTReal                       ? FieldType::Double
                  : type == OFTString                     ? FieldType::String
                  : domain.GetFieldSubType() == OFSTInt16 ? FieldType::SmallInteger
                                                          : FieldType::Integer;
  // The class of the GDAL object tells the kind. A domain that is neither coded nor a range keeps
  // its name and type but gets no values or limits.
  if (const auto* coded = dynamic_cast<const OGRCodedFieldDomain*>(&domain)) {
    out.kind = DomainKind::CodedValue;
    for (const OGRCodedValue* v = coded->GetEnumeration(); v && v->pszCode; ++v) {
      Variant code = Variant(std::string(v->pszCode));
      // GDAL gives codes as text. In an Integer domain the code "5" becomes the number 5; a code
      // that does not convert stays text instead of being dropped.
      if (out.fieldType != FieldType::String) code = code.ChangeType(ValueTypeOf(out.fieldType)).value_or(code);
      out.codedValues.push_back({code, v->pszValue ? v->pszValue : ""});
    }
  } else if (const auto* range = dynamic_cast<const OGRRangeFieldDomain*>(&domain)) {
    out.kind = DomainKind::Range;
    bool inclusive = true;
    out.minValue = ValueOfRaw(range->GetMin(inclusive), type);
    out.maxValue = ValueOfRaw(range->GetMax(inclusive), type);
  }
  return out;
}

std::unique_ptr<OGRFieldDomain> ToOgrDomain(const Domain& domain) {
  const OGRFieldType type = OgrTypeOf(domain.fieldType);
  const OGRFieldSubType subType = domain.fieldType == FieldType::SmallInteger ? OFSTInt16
                                  : domain.fieldType == FieldType::Single     ? OFSTFloat32
                                                                              : OFSTNone;
  if (domain.kind == DomainKind::CodedValue) {
    std::vector<OGRCodedValue> values;
    for (const CodedValue& v : domain.codedValues) {
      OGRCodedValue coded;
      // Both strings must come from CPL's allocator, because OGRCodedFieldDomain takes them over
      // and frees them with CPLFree. A missing code is written as an empty text.
      coded.pszCode = CPLStrdup(v.code.AsText().value_or("").c_str());
      coded.pszValue = CPLStrdup(v.name.c_str());
      values.push_back(coded);
    }
    return std::make_unique<OGRCodedFieldDomain>(domain.name, domain.description, type, subType, std::move(values));
  }
  // A missing minimum or maximum arrives unset and leaves that side open. Given limits are
  // inclusive: 0 to 10 admits both 0 and 10.
  return std::make_unique<OGRRangeFieldDomain>(domain.name, domain.description, type, subType,
                                               RawOf(domain.minValue, type), true, RawOf(domain.maxValue, type), true);
}

}  // namespace mbx::host::geodata
