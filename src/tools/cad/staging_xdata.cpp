#include "tools/cad/staging_xdata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "base/utf8.h"
#include "cad/xdata_document.h"
#include "host/geodata/table.h"

namespace mbx::tools::cad {
namespace {

using host::Variant;
using host::geodata::Row;

bool IsKey(std::string_view name) {
  constexpr std::array<std::string_view, 5> kKeys = {"ObjectID", "OID", "FID", "EntID", "Shape"};
  return std::ranges::any_of(kKeys, [&](std::string_view key) { return EqualsNoCase(name, key); });
}

}  // namespace

const std::string& XtrPropColumns::ColumnOf(std::string_view itemName) {
  auto found = byItem_.find(std::string(itemName));
  if (found != byItem_.end()) return found->second;
  // Letters, digits and underscores only, beginning with a letter.
  std::string base;
  for (unsigned char c : itemName) {
    base.push_back((std::isalnum(c) != 0 && c < 0x80) || c == '_' ? static_cast<char>(c) : '_');
  }
  if (base.empty() || std::isalpha(static_cast<unsigned char>(base.front())) == 0) base.insert(0, "X_");
  if (base.size() > maxLength_) base.resize(maxLength_);
  auto taken = [&](const std::string& name) {
    return IsKey(name) ||
           std::ranges::any_of(columns_, [&](const std::string& column) { return EqualsNoCase(column, name); });
  };
  std::string column = base;
  for (int n = 1; taken(column); ++n) {
    const std::string suffix = "_" + std::to_string(n);
    column = base.substr(0, std::min(base.size(), maxLength_ - suffix.size())) + suffix;
  }
  columns_.push_back(column);
  return byItem_.emplace(std::string(itemName), column).first->second;
}

std::vector<std::pair<std::string, std::string>> XDataItems(std::string_view document) {
  std::vector<std::pair<std::string, std::string>> items;
  auto reader = mbx::cad::CadXDataReader::Parse(document);
  if (!reader || reader->AtEnd() || !reader->Enter()) return items;
  for (; !reader->AtEnd(); reader->Next()) {  // one element per registered application
    if (!reader->Enter()) continue;
    std::optional<std::string> column;
    for (; !reader->AtEnd(); reader->Next()) {
      const std::string name = reader->Name();
      if (name == "ColName") {
        column = reader->ReadText();
      } else if (name == "Value" && column) {
        items.emplace_back(*column, reader->ReadText());
      }
    }
    reader->Leave();
  }
  return items;
}

std::int64_t ConsolidateXDataToXtrProp(host::geodata::Workspace& staging) {
  auto xdata = staging.OpenTable("XData");
  auto xtrProp = staging.OpenTable("XtrProp");
  const int listIndex = xdata->FindField("XDList"), entIndex = xdata->FindField("EntID");
  if (listIndex < 0 || entIndex < 0) return 0;
  XtrPropColumns columns(staging.GetNameRules().maxFieldName);
  std::int64_t unreadable = 0;
  // First pass: the columns, in order of first sight.
  for (const Row& row : xdata->Search()) {
    auto text = row.Value(static_cast<std::size_t>(listIndex)).AsText();
    if (!text || text->empty()) continue;
    if (!mbx::cad::CadXDataReader::Parse(*text)) {
      ++unreadable;
      continue;
    }
    for (const auto& [item, value] : XDataItems(*text)) columns.ColumnOf(item);
  }
  for (const auto& column : columns.Columns()) {
    if (xtrProp->FindField(column) >= 0) continue;
    host::geodata::Field field;
    field.name = column;
    field.type = host::geodata::FieldType::String;
    field.length = 0;  // values are kept whole
    xtrProp->AddField(field);
  }
  // Second pass: one row per document, each value in the column its item name was given.
  std::vector<Row> rows;
  {
    auto insert = xtrProp->Insert();
    const Row blank = insert.NewRow();
    const int targetEnt = insert.GetFields().FindField("EntID");
    for (const Row& row : xdata->Search()) {
      Row out = blank;
      if (targetEnt >= 0)
        out.SetValue(static_cast<std::size_t>(targetEnt), row.Value(static_cast<std::size_t>(entIndex)));
      if (auto text = row.Value(static_cast<std::size_t>(listIndex)).AsText()) {
        for (const auto& [item, value] : XDataItems(*text)) {
          const int index = insert.GetFields().FindField(columns.ColumnOf(item));
          if (index >= 0) out.SetValue(static_cast<std::size_t>(index), Variant(value));
        }
      }
      rows.push_back(std::move(out));
    }
  }
  // Stored after the reading cursor is closed, so that only one cursor holds the store.
  auto insert = xtrProp->Insert();
  for (const Row& row : rows) insert.Insert(row);
  insert.Commit();
  return unreadable;
}

}  // namespace mbx::tools::cad
