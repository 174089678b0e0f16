#pragma once
// The text form of an entity's extended data in the "XDList" field: a tree of named elements with typed values.
//
// The markup is compact XML without a declaration: booleans are 1 and 0, doubles the shortest text that reads back
// to the same value, dates ISO 8601 ("YYYY-MM-DD", with "THH:MM:SS" when the time is not midnight), binary base64.
// Reading never trusts the text: malformed markup gives no document, and a value that does not parse reads as 0 or
// empty rather than as whatever bytes follow.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/variant.h"

namespace mbx::cad {

/// Writes elements in order. Every started element must be ended; `Text` ends an open document.
class CadXDataWriter {
 public:
  CadXDataWriter();
  ~CadXDataWriter();
  CadXDataWriter(const CadXDataWriter&) = delete;
  CadXDataWriter& operator=(const CadXDataWriter&) = delete;

  void StartElement(std::string_view name);
  void StartElement(std::string_view name, std::string_view attribute, std::string_view value);
  void EndElement();
  /// The text content of the element just started.
  void WriteText(std::string_view text);
  void WriteBoolean(bool value);
  void WriteInteger(std::int64_t value);
  void WriteDouble(double value);
  /// In ISO form, which reads back as the same date in any locale and sorts as text.
  void WriteDate(host::Date value);
  void WriteBinary(std::span<const std::uint8_t> bytes);
  /// An element holding one value.
  void TextElement(std::string_view name, std::string_view text);
  void BooleanElement(std::string_view name, bool value);
  void IntegerElement(std::string_view name, std::int64_t value);
  void DoubleElement(std::string_view name, double value);
  void DateElement(std::string_view name, host::Date value);

  /// The document written so far.
  std::string Text() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Walks a document element by element, as a cursor over siblings that can enter and leave an element.
class CadXDataReader {
 public:
  /// Nullopt for text that is no well-formed document.
  static std::optional<CadXDataReader> Parse(std::string_view text);
  CadXDataReader(CadXDataReader&&) noexcept;
  CadXDataReader& operator=(CadXDataReader&&) noexcept;
  ~CadXDataReader();

  /// Positions on the root element.
  bool AtEnd() const;
  std::string Name() const;
  /// The value of the current element's attribute `index`, or "".
  std::string Attribute(std::size_t index) const;
  std::string ReadText() const;
  bool ReadBoolean() const;
  std::int64_t ReadInteger() const;
  double ReadDouble() const;
  /// Nullopt when the text is no ISO date.
  std::optional<host::Date> ReadDate() const;
  std::vector<std::uint8_t> ReadBinary() const;
  /// Moves to the first child of the current element; false (and no move) when it has none.
  bool Enter();
  /// Back to the element that was entered.
  void Leave();
  /// To the next sibling; at the end, `AtEnd` turns true.
  void Next();

 private:
  struct State;
  explicit CadXDataReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

std::string EncodeBase64(std::span<const std::uint8_t> bytes);
/// Nullopt when the text holds anything but base64 characters and padding.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace mbx::cad
