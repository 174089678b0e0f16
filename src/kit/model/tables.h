#pragma once
// Symbol tables: layers, linetypes, text styles, applications, viewports, block records and the tables the model
// only carries (dimension styles, views, coordinate systems). Names are unique and case-blind within a table.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "kit/model/entity.h"

namespace mbx::kit {

struct TableRecord : ObjectBase {
  std::string name;
  std::int16_t flags = 0;
};

struct Layer : TableRecord {
  enum Flag : std::int16_t { Frozen = 1, FrozenInNewViewports = 2, Locked = 4 };
  Color color = Color::Index(7);  // never by layer or by block
  bool off = false;               // written as a negative colour
  bool plottable = true;
  std::int16_t lineWeight = static_cast<std::int16_t>(LineWeight::Default);
  std::string linetype = "Continuous";
  std::string description;  // kept as extended data of "AcAecLayerStandard" in DXF
  Handle plotStyle, material;
};

struct Linetype : TableRecord {
  struct Element {
    double length = 0;  // positive dash, negative gap, zero dot
    std::int16_t complexType = 0;
    std::int16_t shapeNumber = 0;
    Handle style;
    double scale = 1, rotation = 0, offsetX = 0, offsetY = 0;
    std::string text;
    friend bool operator==(const Element&, const Element&) = default;
  };
  std::string description;
  double patternLength = 0;
  std::vector<Element> elements;
};

struct TextStyle : TableRecord {
  double fixedHeight = 0, widthFactor = 1, oblique = 0, lastHeight = 2.5;
  std::int16_t generation = 0;
  std::string fontFile = "txt";
  std::string bigFontFile;
  std::string typeface;  // TrueType family, kept as extended data of "ACAD"
};

struct AppId : TableRecord {};

/// The viewport table; the record named "*Active" is the view a drawing opens with.
struct ViewportRecord : TableRecord {
  Point2 lowerLeft{0, 0}, upperRight{1, 1}, center{0, 0};
  Vector3 viewDirection = kZAxis;
  Point3 target;
  double height = 1, aspectRatio = 1;
};

/// A table record the model carries without fields of its own (dimension styles, views, user coordinate systems).
struct OtherRecord : TableRecord {};

/// BLOCK_RECORD with its BLOCK and ENDBLK and the entities between them. Model and paper space are blocks too.
struct BlockRecord : TableRecord {
  enum BlockFlag : std::int16_t { Anonymous = 1, HasAttributes = 2, External = 4, Overlay = 8, XrefDependent = 16 };
  std::int16_t blockFlags = 0;  // of the BLOCK entity
  Point3 basePoint;
  std::string description;
  std::string xrefPath;
  Handle layout;
  std::int16_t insertUnits = 0;
  bool explodable = true, scalable = false;
  Bytes preview;
  ObjectBase begin;  // BLOCK
  ObjectBase end;    // ENDBLK
  std::string blockLayer = "0";
  std::vector<std::unique_ptr<Entity>> entities;
  /// Entities drawn as part of another one (the linked columns and the frame of a multiline text): not entities of
  /// the block in their own right, but written after their master so that nothing is lost.
  struct Dependent {
    Handle master;
    std::unique_ptr<Entity> entity;
  };
  std::vector<Dependent> dependents;

  bool IsModelSpace() const;
  bool IsPaperSpace() const;  // "*Paper_Space", "*Paper_Space0"...
  bool IsLayout() const { return IsModelSpace() || IsPaperSpace(); }
};

/// One symbol table: its own object (the TABLE entry) and records found by name, case-blind.
template <class Record>
class SymbolTable {
 public:
  ObjectBase table;

  std::size_t Size() const { return records_.size(); }
  Record* Find(std::string_view name) {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : records_[it->second].get();
  }
  const Record* Find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : records_[it->second].get();
  }
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  /// Adds a record; a record of a name already present is refused (null), the first one stays.
  Record* Add(std::unique_ptr<Record> record) {
    if (Has(record->name)) return nullptr;
    index_.emplace(record->name, records_.size());
    records_.push_back(std::move(record));
    return records_.back().get();
  }
  /// Renames in place, unless the new name is taken.
  bool Rename(Record& record, std::string name) {
    if (EqualsNoCase(record.name, name)) {
      record.name = std::move(name);
      return true;
    }
    if (Has(name)) return false;
    index_.erase(record.name);
    record.name = std::move(name);
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (records_[i].get() == &record) index_.emplace(record.name, i);
    }
    return true;
  }
  auto begin() { return records_.begin(); }
  auto end() { return records_.end(); }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }
  Record& operator[](std::size_t i) { return *records_[i]; }
  const Record& operator[](std::size_t i) const { return *records_[i]; }

 private:
  std::vector<std::unique_ptr<Record>> records_;
  std::map<std::string, std::size_t, NoCaseLess> index_;
};

}  // namespace mbx::kit
