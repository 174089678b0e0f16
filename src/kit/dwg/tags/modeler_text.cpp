#include "kit/dwg/tags/modeler_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/object_kinds.h"

namespace mbx::kit::dwg {
namespace {

// The kinds of value of the binary form, each a tag byte before the value.
enum class Kind : std::uint8_t {
  Int = 0x04,          // 32 bits
  Double = 0x06,       // 64 bits
  ShortString = 0x07,  // a byte of length, then the bytes
  True = 0x0A,         // a yes-or-no value, spelled by its record
  False = 0x0B,
  Link = 0x0C,      // 32 bits: the number of a record, -1 for none
  Name = 0x0D,      // the last part of a record's name, a byte of length
  NamePart = 0x0E,  // a leading part of it, joined to the next by a dash
  SubtypeStart = 0x0F,
  SubtypeEnd = 0x10,
  RecordEnd = 0x11,
  LiteralString = 0x12,  // 32 bits of length, then text written as it stands
  Position = 0x13,       // three doubles
  Vector = 0x14,
  Enumeration = 0x15,  // 32 bits, whose word only the modeler knows
};

constexpr std::array<std::string_view, 2> kTitles = {"ACIS BinaryFile", "ASM BinaryFile4"};

// The words of the yes-or-no values of a record, in their order in it: the first of each pair for a true value.
using Words = std::vector<std::pair<std::string_view, std::string_view>>;
constexpr std::pair<std::string_view, std::string_view> kSense{"reversed", "forward"};
constexpr std::pair<std::string_view, std::string_view> kBound{"F", "I"};  // an interval's end: finite or infinite
constexpr std::pair<std::string_view, std::string_view> kSurfaceSense{"reverse_v", "forward_v"};

const std::map<std::string, Words, std::less<>>& RecordWords() {
  static const std::map<std::string, Words, std::less<>> words = {
      {"face", {kSense, {"double", "single"}, {"in", "out"}}},
      {"coedge", {kSense}},
      {"edge", {kSense}},
      {"plane-surface", {kSurfaceSense, kBound, kBound, kBound, kBound}},
      {"sphere-surface", {kSurfaceSense, kBound, kBound, kBound, kBound}},
      {"torus-surface", {kSurfaceSense, kBound, kBound, kBound, kBound}},
      // The base ellipse's range, then the sense and the surface's range.
      {"cone-surface", {kBound, kBound, kSense, kBound, kBound, kBound, kBound}},
      {"straight-curve", {kBound, kBound}},
      {"ellipse-curve", {kBound, kBound}},
  };
  return words;
}

std::string Number(double v) { return fmt::format("{}", v); }

class Speller {
 public:
  explicit Speller(std::span<const std::uint8_t> data) : data_(data) {}

  std::string Run() {
    Header();
    while (at_ < data_.size()) {
      if (Record()) break;
    }
    return std::move(text_);
  }

 private:
  void Need(std::size_t n) const {
    if (data_.size() - at_ < n) {
      throw FormatError(fmt::format("the binary modeler data ends {} bytes in, inside a value", data_.size()));
    }
  }
  std::uint8_t Byte() {
    Need(1);
    return data_[at_++];
  }
  std::int32_t Int() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{data_[at_ + i]} << (8 * i);
    at_ += 4;
    return static_cast<std::int32_t>(v);
  }
  double Double() {
    Need(8);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{data_[at_ + i]} << (8 * i);
    at_ += 8;
    return std::bit_cast<double>(v);
  }
  std::string Bytes(std::size_t n) {
    Need(n);
    std::string s(reinterpret_cast<const char*>(data_.data() + at_), n);
    at_ += n;
    return s;
  }
  std::string TaggedString() {
    if (Byte() != static_cast<std::uint8_t>(Kind::ShortString)) {
      throw FormatError("the binary modeler data's head lacks one of its strings");
    }
    return Bytes(Byte());
  }
  double TaggedDouble() {
    if (Byte() != static_cast<std::uint8_t>(Kind::Double)) {
      throw FormatError("the binary modeler data's head lacks one of its numbers");
    }
    return Double();
  }

  // The head: the title, the version, the counts of records and bodies, the flags; who wrote it, with which
  // modeler, when; the size of a unit in millimetres and the two tolerances.
  void Header() {
    const auto title = std::find_if(kTitles.begin(), kTitles.end(), [&](std::string_view t) {
      return data_.size() >= t.size() && std::memcmp(data_.data(), t.data(), t.size()) == 0;
    });
    if (title == kTitles.end()) throw NotHeld("its modeler data is in no binary form known here");
    at_ = title->size();
    version_ = Int();
    const std::int32_t records = Int(), bodies = Int(), flags = Int();
    text_ += fmt::format("{} {} {} {} \n", version_, records, bodies, flags);
    // The head gives its strings' lengths bare, where a record marks them with an at sign.
    for (int i = 0; i < 3; ++i) {
      const std::string s = TaggedString();
      text_ += fmt::format("{} {} ", s.size(), s);
    }
    text_ += '\n';
    for (int i = 0; i < 3; ++i) text_ += Number(TaggedDouble()) + ' ';
    text_ += '\n';
  }

  // One record, spelled as a line; true where it is the mark that ends the data.
  bool Record() {
    std::string name;
    for (;;) {
      const auto kind = static_cast<Kind>(Byte());
      if (kind != Kind::Name && kind != Kind::NamePart) {
        throw NotHeld(fmt::format("its binary modeler data holds a record that opens with the tag {:#04x}, not a name",
                                  static_cast<unsigned>(kind)));
      }
      name += Bytes(Byte());
      if (kind == Kind::Name) break;
      name += '-';
    }
    // The marks of the data's end and of its history hold nothing more.
    if (name == "End-of-ACIS-data" || name == "End-of-ASM-data") {
      text_ += name + " \n";
      return true;
    }
    if (name == "Begin-of-ACIS-History-data" || name == "End-of-ACIS-History-data") {
      text_ += name + " \n";
      return false;
    }
    const auto known = RecordWords().find(name);
    const Words* words = known == RecordWords().end() ? nullptr : &known->second;
    std::size_t bools = 0;
    int depth = 0;
    std::string line = name;
    const auto put = [&](std::string_view s) {
      line += ' ';
      line += s;
    };
    for (;;) {
      const std::uint8_t tag = Byte();
      switch (static_cast<Kind>(tag)) {
        case Kind::Int:
          put(fmt::format("{}", Int()));
          break;
        case Kind::Double:
          put(Number(Double()));
          break;
        case Kind::ShortString: {
          const std::string s = Bytes(Byte());
          // Before the modeler of 7.0 a record gives a string's length bare.
          put(fmt::format("{}{} {}", version_ >= 700 ? "@" : "", s.size(), s));
          break;
        }
        case Kind::LiteralString: {
          // Text of the text form already, as a placement's matrix is kept; the space it ends with is the line's.
          std::string s = Bytes(static_cast<std::uint32_t>(Int()));
          while (!s.empty() && s.back() == ' ') s.pop_back();
          put(s);
          break;
        }
        case Kind::True:
        case Kind::False: {
          if (words == nullptr || depth > 0 || bools >= words->size()) {
            throw NotHeld(
                fmt::format("its binary modeler data holds a yes-or-no value of a \"{}\" record{}, whose "
                            "spelling in the text form is not known here",
                            name, depth > 0 ? " within a subtype" : ""));
          }
          const auto& [yes, no] = (*words)[bools++];
          put(static_cast<Kind>(tag) == Kind::True ? yes : no);
          break;
        }
        case Kind::Link:
          put(fmt::format("${}", Int()));
          break;
        case Kind::Name:
        case Kind::NamePart: {
          // A name within a record (of a subtype, say), its parts joined by dashes as the record's own.
          std::string part = Bytes(Byte());
          if (static_cast<Kind>(tag) == Kind::NamePart) {
            pendingName_ += part + '-';
          } else {
            put(pendingName_ + part);
            pendingName_.clear();
          }
          break;
        }
        case Kind::SubtypeStart:
          ++depth;
          put("{");
          break;
        case Kind::SubtypeEnd:
          --depth;
          put("}");
          break;
        case Kind::Position:
        case Kind::Vector: {
          const double x = Double(), y = Double(), z = Double();
          put(fmt::format("{} {} {}", Number(x), Number(y), Number(z)));
          break;
        }
        case Kind::RecordEnd:
          text_ += line + " #\n";
          return false;
        case Kind::Enumeration:
          throw NotHeld(
              fmt::format("its binary modeler data holds an enumeration in a \"{}\" record, whose words "
                          "in the text form only the modeler knows",
                          name));
        default:
          throw NotHeld(
              fmt::format("its binary modeler data holds a value of the tag {:#04x} in a \"{}\" record, "
                          "a kind the text form is not known to spell",
                          tag, name));
      }
    }
  }

  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  std::int32_t version_ = 0;
  std::string text_;
  std::string pendingName_;
};

}  // namespace

std::string ModelerTextOfBinary(std::span<const std::uint8_t> binary) { return Speller(binary).Run(); }

}  // namespace mbx::kit::dwg
