#include "cad/source/drawing_texts.h"

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "cad/dgn/cad_dgn_drawing.h"
#include "cad/drawing_access.h"
#include "cad/type_names.h"
#include "kit/model/text_layout.h"

namespace mbx::cad::source {

namespace {

using host::geodata::TextElement;
using host::geodata::TextHorizontalAlignment;
using host::geodata::TextVerticalAlignment;
using Entry = CadTextProperties::Entry;

constexpr std::int16_t kByBlock = 0, kByLayer = 256;

bool IsText(const CadEntity& entity, bool dgn) {
  const std::string name = entity.GetTypeName();
  if (dgn) return name == "Text";
  const auto type = static_cast<DwgType>(entity.GetType());
  return type == DwgType::Text || type == DwgType::MText || type == DwgType::Attribute;
}

TextHorizontalAlignment Horizontal(const CadTextProperties& text) {
  const auto code = text[Entry::HostHorizontalAlignment].AsInt32();
  if (code && *code >= 0 && *code <= 3) return static_cast<TextHorizontalAlignment>(*code);
  // A multiline text's attachment: 1 to 9, left to right in rows from the top.
  if (const auto attachment = text[Entry::Attachment].AsInt32(); attachment && *attachment >= 1 && *attachment <= 9)
    return static_cast<TextHorizontalAlignment>((*attachment - 1) % 3);
  return TextHorizontalAlignment::Left;
}

TextVerticalAlignment Vertical(const CadTextProperties& text) {
  const auto code = text[Entry::HostVerticalAlignment].AsInt32();
  if (code && *code >= 0 && *code <= 3) return static_cast<TextVerticalAlignment>(*code);
  if (const auto attachment = text[Entry::Attachment].AsInt32(); attachment && *attachment >= 1 && *attachment <= 9) {
    static constexpr TextVerticalAlignment kRows[] = {TextVerticalAlignment::Top, TextVerticalAlignment::Center,
                                                      TextVerticalAlignment::Bottom};
    return kRows[(*attachment - 1) / 3];
  }
  return TextVerticalAlignment::Baseline;
}

/// The text to show: the whole text, else its value; a multiline text without its formatting codes.
std::string Contents(const CadEntity& entity, const CadTextProperties& text, bool dgn) {
  std::string value = text.Text(Entry::Memo);
  if (value.empty()) value = text.Text(Entry::Value);
  if (!dgn && static_cast<DwgType>(entity.GetType()) == DwgType::MText) value = kit::PlainMTextContents(value);
  return value;
}

host::geodata::TextColor ColorOf(CadDrawing& drawing, const CadEntity& entity) {
  std::int16_t index = entity.GetColor();
  if (index == kByLayer) index = entity.GetLayerZeroColor();
  if (index == kByBlock || index == kByLayer) index = 7;
  std::uint32_t rgb = 0;
  if (!drawing.ColorIndexToRgb(index, rgb)) return {};
  // The palettes give the host's colour value: red in the low byte, then green, then blue.
  return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16)};
}

class TextCollector {
 public:
  TextCollector(CadDrawing& drawing, bool dgn) : drawing_(drawing), dgn_(dgn) {}

  void Visit(CadEntity& entity, int depth) {
    if (!entity.LoadProperties()) return;
    if (IsText(entity, dgn_)) {
      Add(entity);
    } else if (dgn_ && entity.GetTypeName() == "Text Node" && depth < 2) {
      // A text node's lines are its components.
      std::unique_ptr<CadEntity> child;
      for (bool more = entity.GetFirstChild(child, nullptr); more; more = entity.GetNextChild(child, nullptr))
        if (child) Visit(*child, depth + 1);
    }
  }

  std::vector<DrawingText> Take() { return std::move(texts_); }

 private:
  void Add(CadEntity& entity) {
    CadTextProperties properties;
    if (!entity.GetTextProperties(properties)) return;
    host::geometry::Geometry anchor(host::geometry::GeometryType::Point);
    DrawingText text;
    text.entity = entity.GetTypeName();
    text.handle = entity.GetHandle();
    text.layer = entity.GetLayer();
    text.color = entity.GetColor();
    text.style = properties.Text(Entry::Style);
    TextElement& element = text.element;
    element.text = Contents(entity, properties, dgn_);
    const std::string font = properties.Text(Entry::Font);
    if (!font.empty()) element.fontName = font;
    element.size = properties[Entry::Height].AsDouble().value_or(0.0);
    const double rotation = properties[Entry::Rotation].AsDouble().value_or(0.0);
    element.angle = dgn_ ? rotation : rotation * 180.0 / std::numbers::pi;
    element.horizontalAlignment = Horizontal(properties);
    element.verticalAlignment = Vertical(properties);
    element.bold = properties[Entry::Bold].AsInt32().value_or(0) != 0;
    element.italic = properties[Entry::Italic].AsInt32().value_or(0) != 0;
    element.color = ColorOf(drawing_, entity);
    if (entity.GetInsertionPoint(anchor, nullptr) && !anchor.Points().empty()) {
      element.anchor = anchor.Points()[0].XY();
    } else {
      element.anchor = {std::nan(""), std::nan("")};  // no place: the import rejects it
    }
    const auto key = std::make_tuple(element.fontName, element.color.red, element.color.green, element.color.blue);
    auto [it, added] = symbols_.try_emplace(key, static_cast<std::int32_t>(symbols_.size()));
    text.symbolId = it->second;
    texts_.push_back(std::move(text));
  }

  CadDrawing& drawing_;
  bool dgn_;
  std::vector<DrawingText> texts_;
  std::map<std::tuple<std::string, std::uint8_t, std::uint8_t, std::uint8_t>, std::int32_t> symbols_;
};

}  // namespace

std::vector<DrawingText> ReadDrawingTexts(CadDrawing& drawing) {
  const bool dgn = dynamic_cast<CadDgnDrawing*>(&drawing) != nullptr;
  TextCollector collector(drawing, dgn);
  std::unique_ptr<CadEntity> entity;
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity))
    if (entity) collector.Visit(*entity, 0);
  return collector.Take();
}

std::vector<DrawingText> ReadDrawingTexts(const std::filesystem::path& path) {
  CadDrawingAccess access;
  std::unique_ptr<CadDrawing> drawing;
  if (host::Failed(access.OpenCadDrawing(drawing, path, true)) || !drawing || !drawing->IsOpen())
    throw std::runtime_error("Unable to read the drawing " + path.string());
  auto texts = ReadDrawingTexts(*drawing);
  drawing->Close();
  return texts;
}

}  // namespace mbx::cad::source
