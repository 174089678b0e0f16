#include "tools/cad/staging_xdata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <optional>

#include "base/utf8.h"
#include "cad/xdata_document.h"
#include "host/geodata/table.h"

namespace mbx::tools::cad {
namespace {

using host::Variant;
using host::geodata::Row;

// The column of the items that find no column of their own.
constexpr std::string_view kOtherColumn = "XtrOther";

bool IsKey(std::string_view name) {
  constexpr std::array<std::string_view, 6> kKeys = {"ObjectID", "OID", "FID", "EntID", "Shape", kOtherColumn};
  return std::ranges::any_of(kKeys, [&](std::string_view key) { return EqualsNoCase(name, key); });
}

/// Adds `columns` to the table as text columns. A table without rows is made anew with them, its indexes too, for
/// a store adds a column by rewriting the table's whole description, so that thousands of them one by one take
/// minutes. A table with rows gains them one by one.
std::shared_ptr<host::geodata::Table> AddTextColumns(host::geodata::Workspace& staging,
                                                     std::shared_ptr<host::geodata::Table> table,
                                                     const std::vector<std::string>& columns) {
  if (columns.empty()) return table;
  auto text = [](const std::string& name) {
    host::geodata::Field field;
    field.name = name;
    field.type = host::geodata::FieldType::String;
    field.length = 0;  // values are kept whole
    return field;
  };
  if (table->RowCount() > 0) {
    for (const auto& column : columns) table->AddField(text(column));
    return table;
  }
  host::geodata::Fields fields = table->GetFields();
  for (const auto& column : columns) fields.Append(text(column));
  const std::vector<host::geodata::IndexDef> indexes = table->Indexes();
  const std::string name = table->Name();
  table.reset();
  staging.DeleteDataset(name, host::geodata::DatasetKind::Table);
  table = staging.CreateTable(name, fields);
  for (const auto& index : indexes) table->AddIndex(index);
  return table;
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
  auto taken = [&](const std::string& name) { return IsKey(name) || folded_.contains(FoldCase(name)); };
  std::string column = base;
  for (int n = 1; taken(column); ++n) {
    const std::string suffix = "_" + std::to_string(n);
    column = base.substr(0, std::min(base.size(), maxLength_ - suffix.size())) + suffix;
  }
  columns_.push_back(column);
  folded_.insert(FoldCase(column));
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
  // The columns past the store's limit are not made: their items go, as lines "COLUMN=value", into one column.
  std::vector<std::string> missing;
  std::size_t existing = 0;
  for (const auto& column : columns.Columns()) {
    if (xtrProp->FindField(column) >= 0) {
      ++existing;
    } else if (existing + missing.size() < kMaxXtrPropItemColumns) {
      missing.push_back(column);
    }
  }
  const bool overflow = existing + missing.size() < columns.Columns().size();
  if (overflow && xtrProp->FindField(kOtherColumn) < 0) missing.emplace_back(kOtherColumn);
  xtrProp = AddTextColumns(staging, std::move(xtrProp), missing);
  // Second pass: one row per document, each value in the column its item name was given.
  std::vector<Row> rows;
  {
    auto insert = xtrProp->Insert();
    const Row blank = insert.NewRow();
    const auto& fields = insert.GetFields();
    const int targetEnt = fields.FindField("EntID"), other = fields.FindField(kOtherColumn);
    std::map<std::string, int, std::less<>> indexOf;  // by column name: a lookup among thousands of fields each
    for (const Row& row : xdata->Search()) {
      Row out = blank;
      if (targetEnt >= 0)
        out.SetValue(static_cast<std::size_t>(targetEnt), row.Value(static_cast<std::size_t>(entIndex)));
      std::string others;
      if (auto text = row.Value(static_cast<std::size_t>(listIndex)).AsText()) {
        for (const auto& [item, value] : XDataItems(*text)) {
          const std::string& column = columns.ColumnOf(item);
          auto found = indexOf.find(column);
          if (found == indexOf.end()) found = indexOf.emplace(column, fields.FindField(column)).first;
          if (found->second >= 0) {
            out.SetValue(static_cast<std::size_t>(found->second), Variant(value));
          } else {
            others += (others.empty() ? "" : "\n") + column + "=" + value;
          }
        }
      }
      if (!others.empty() && other >= 0) out.SetValue(static_cast<std::size_t>(other), Variant(std::move(others)));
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
