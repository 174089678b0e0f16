#include "cad/xdata_document.h"

#include <sstream>

#include <pugixml.hpp>

#include "base/number_text.h"

namespace mbx::cad {

struct CadXDataWriter::State {
  pugi::xml_document document;
  pugi::xml_node current;
};

CadXDataWriter::CadXDataWriter() : state_(std::make_unique<State>()) { state_->current = state_->document.root(); }
CadXDataWriter::~CadXDataWriter() = default;

void CadXDataWriter::StartElement(std::string_view name) {
  state_->current = state_->current.append_child(std::string(name).c_str());
}

void CadXDataWriter::StartElement(std::string_view name, std::string_view attribute, std::string_view value) {
  StartElement(name);
  state_->current.append_attribute(std::string(attribute).c_str()).set_value(std::string(value).c_str());
}

void CadXDataWriter::EndElement() {
  if (state_->current != state_->document.root()) state_->current = state_->current.parent();
}

void CadXDataWriter::WriteText(std::string_view text) {
  state_->current.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}
void CadXDataWriter::WriteBoolean(bool value) { WriteText(value ? "1" : "0"); }
void CadXDataWriter::WriteInteger(std::int64_t value) { WriteText(std::to_string(value)); }
void CadXDataWriter::WriteDouble(double value) { WriteText(FormatShortest(value)); }
void CadXDataWriter::WriteDate(host::Date value) { WriteText(value.ToIsoText()); }
void CadXDataWriter::WriteBinary(std::span<const std::uint8_t> bytes) { WriteText(EncodeBase64(bytes)); }

void CadXDataWriter::TextElement(std::string_view name, std::string_view text) {
  StartElement(name);
  WriteText(text);
  EndElement();
}
void CadXDataWriter::BooleanElement(std::string_view name, bool value) {
  StartElement(name);
  WriteBoolean(value);
  EndElement();
}
void CadXDataWriter::IntegerElement(std::string_view name, std::int64_t value) {
  StartElement(name);
  WriteInteger(value);
  EndElement();
}
void CadXDataWriter::DoubleElement(std::string_view name, double value) {
  StartElement(name);
  WriteDouble(value);
  EndElement();
}

void CadXDataWriter::DateElement(std::string_view name, host::Date value) {
  StartElement(name);
  WriteDate(value);
  EndElement();
}

std::string CadXDataWriter::Text() const {
  std::ostringstream out;
  state_->document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

struct CadXDataReader::State {
  pugi::xml_document document;
  pugi::xml_node current;
  std::vector<pugi::xml_node> parents;
};

CadXDataReader::CadXDataReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
CadXDataReader::CadXDataReader(CadXDataReader&&) noexcept = default;
CadXDataReader& CadXDataReader::operator=(CadXDataReader&&) noexcept = default;
CadXDataReader::~CadXDataReader() = default;

std::optional<CadXDataReader> CadXDataReader::Parse(std::string_view text) {
  auto state = std::make_unique<State>();
  const auto result = state->document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) return std::nullopt;
  state->current = state->document.document_element();
  if (!state->current) return std::nullopt;
  return CadXDataReader(std::move(state));
}

bool CadXDataReader::AtEnd() const { return !state_->current; }
std::string CadXDataReader::Name() const { return state_->current ? state_->current.name() : ""; }

std::string CadXDataReader::Attribute(std::size_t index) const {
  std::size_t i = 0;
  for (auto attribute : state_->current.attributes()) {
    if (i++ == index) return attribute.value();
  }
  return "";
}

std::string CadXDataReader::ReadText() const { return state_->current.text().get(); }
bool CadXDataReader::ReadBoolean() const { return ReadInteger() != 0; }
std::int64_t CadXDataReader::ReadInteger() const { return ParseInt64(ReadText()).value_or(0); }
double CadXDataReader::ReadDouble() const { return ParseDouble(ReadText()).value_or(0.0); }
std::optional<host::Date> CadXDataReader::ReadDate() const { return host::Date::ParseIso(ReadText()); }
std::vector<std::uint8_t> CadXDataReader::ReadBinary() const {
  return DecodeBase64(ReadText()).value_or(std::vector<std::uint8_t>{});
}

bool CadXDataReader::Enter() {
  auto child = state_->current.first_child();
  while (child && child.type() != pugi::node_element) child = child.next_sibling();
  if (!child) return false;
  state_->parents.push_back(state_->current);
  state_->current = child;
  return true;
}

void CadXDataReader::Leave() {
  if (state_->parents.empty()) return;
  state_->current = state_->parents.back();
  state_->parents.pop_back();
}

void CadXDataReader::Next() {
  if (!state_->current) return;
  auto next = state_->current.next_sibling();
  while (next && next.type() != pugi::node_element) next = next.next_sibling();
  state_->current = next;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                            (i + 1 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0u) |
                            (i + 2 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 2]) : 0u);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t accumulator = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = Sextet(c);
    if (v < 0 || padding > 0) return std::nullopt;
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
    }
  }
  if (padding > 2) return std::nullopt;
  return out;
}

}  // namespace mbx::cad
