/*
 * Reads a shape font from bytes and plays its glyph programs, small byte codes that move a pen, as
 * lines and arcs. Load finds the program of each character, Measure then runs them to learn their
 * advances, and StrokeGlyph and DrawGlyph run one glyph through RunGlyph. The pen, the scales and
 * the sink are members shared by these calls. StrokeGlyph sets them afresh, while DrawGlyph
 * continues from where the previous glyph left the pen.
 */
#include "dgn/core/shape_font.h"

#include <cmath>
#include <string>

#include "base/byte_cursor.h"
#include "dgn/core/angle.h"
#include "dgn/core/file_access.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/helpers_text.h"
#include "dgn/core/transform_stack.h"

namespace mbx::dgn {

namespace {

constexpr double kOctant = 0.7853981635;
// Pushes beyond this depth are ignored, as are pops from an empty stack.
constexpr std::size_t kPointStack = 32;
constexpr int kArcPoints = 64;

// Indexed by the low four bits of a vector byte, counter-clockwise from +x. The larger component
// is 1, so a diagonal step is longer than a straight one of the same length value.
constexpr std::array<std::array<double, 2>, 16> kDirections = {{{1, 0},
                                                                {1, 0.5},
                                                                {1, 1},
                                                                {0.5, 1},
                                                                {0, 1},
                                                                {-0.5, 1},
                                                                {-1, 1},
                                                                {-1, 0.5},
                                                                {-1, 0},
                                                                {-1, -0.5},
                                                                {-1, -1},
                                                                {-0.5, -1},
                                                                {0, -1},
                                                                {0.5, -1},
                                                                {1, -1},
                                                                {1, -0.5}}};

int CharacterOfShape(std::uint16_t number) {
  switch (number) {
    case 256:
      return 0xB0;
    case 257:
      return 0xB1;
    case 258:
      return 0xF8;
    default:
      // Characters are single bytes here; shapes with other high numbers answer -1 and are dropped
      // by Load.
      return number < 256 ? number : -1;
  }
}

// The shape bytes of a definition: after its terminated name.
std::span<const std::uint8_t> AfterName(std::span<const std::uint8_t> definition) {
  // An unterminated name leaves no shape bytes, and the character then counts as absent.
  std::size_t i = 0;
  while (i < definition.size() && definition[i] != 0) ++i;
  return i < definition.size() ? definition.subspan(i + 1) : std::span<const std::uint8_t>{};
}

}  // namespace

DgnShxFont::DgnShxFont(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

// Measure runs the programs that Load finds, so the order is fixed.
std::shared_ptr<DgnShxFont> DgnShxFont::FromBytes(std::vector<std::uint8_t> bytes) {
  auto font = std::make_shared<DgnShxFont>(std::move(bytes));
  if (!font->Load()) return nullptr;
  font->Measure();
  return font;
}

std::shared_ptr<DgnShxFont> DgnShxFont::Create(std::string_view path) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t length = 0;
  if (!DgnReadWholeFile(std::string(path), bytes, length)) return nullptr;
  bytes.resize(length);  // without the terminator
  return FromBytes(std::move(bytes));
}

bool DgnShxFont::Load() {
  // The byte at offset 11 picks the layout below, so at least twelve are needed.
  if (bytes_.size() < 12) return false;
  const char kind = static_cast<char>(bytes_[11]);
  const bool unicode = kind == 'U' || kind == 'u';
  if (!unicode && kind != 'S' && kind != 's') return false;
  std::size_t headerEnd = 0;
  while (headerEnd < bytes_.size() && bytes_[headerEnd] != 0x1A) ++headerEnd;
  if (headerEnd == bytes_.size()) return false;
  try {
    ByteCursor cursor(bytes_);
    cursor.Seek(headerEnd + 1);
    // Shape 0 describes the font itself and is not a character. The stored programs are views into
    // bytes_, which must stay unchanged while the font lives.
    const auto keep = [&](std::uint16_t number, std::span<const std::uint8_t> definition) {
      if (number == 0) {
        const auto info = AfterName(definition);
        if (info.size() >= 3) {
          above_ = info[0];
          below_ = info[1];
          modes_ = info[2];
        }
        return;
      }
      const int character = CharacterOfShape(number);
      if (character > 0) programs_[static_cast<std::size_t>(character)] = AfterName(definition);
    };
    if (unicode) {
      cursor.Skip(6);
      // The condition itself consumes the name together with its terminating zero.
      while (cursor.Remaining() > 0 && cursor.U8() != 0) {
      }
      const auto info = cursor.Take(6);
      above_ = info[0];
      below_ = info[1];
      modes_ = info[2];
      while (cursor.Remaining() >= 4) {
        const std::uint16_t number = cursor.U16();
        const std::uint16_t length = cursor.U16();
        keep(number, cursor.Take(length));
      }
    } else {
      cursor.Skip(4);  // first and last shape number
      const std::uint16_t count = cursor.U16();
      cursor.RequireItems(count, 4);
      // In this layout the definitions follow the whole table, in table order, so the lengths are
      // gathered before the first definition is taken.
      std::vector<std::pair<std::uint16_t, std::uint16_t>> entries;
      for (std::uint16_t i = 0; i < count; ++i) {
        // Read in its own statement, since the order in which call arguments are evaluated is not
        // fixed.
        const std::uint16_t number = cursor.U16();
        entries.emplace_back(number, cursor.U16());
      }
      for (const auto& [number, length] : entries) keep(number, cursor.Take(length));
    }
  } catch (const FormatError&) {
    // A cut file keeps the shapes read before the cut.
  }
  if (above_ <= 0) above_ = 1;
  SetCellHeight(above_);
  return true;
}

void DgnShxFont::Measure() {
  for (int c = 1; c < 256; ++c) {
    if (programs_[static_cast<std::size_t>(c)].empty()) continue;
    // The advance is cut to a whole number: 5.75 is kept as 5.
    advances_[static_cast<std::size_t>(c)] = static_cast<int>(StrokeGlyph(static_cast<std::uint8_t>(c)));
  }
}

// Overwrites the pen, the scales and the sink that DrawGlyph works with and leaves the sink null,
// so a call in the middle of drawn text loses them.
double DgnShxFont::StrokeGlyph(std::uint8_t code, DgnGeometrySink* sink, double scaleX, double scaleY) {
  sink_ = sink;
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  pen_ = {0, 0};
  budget_ = kMaxCommands;
  const double advance = RunGlyph(code, 0);
  sink_ = nullptr;
  return advance;
}

void DgnShxFont::DrawGlyph(std::uint8_t code) {
  // Vertical text centres each character on the width of an X and moves down one text height after it.
  if (IsVertical()) pen_.x = (advances_['X'] - advances_[code]) * scaleX_ * 0.5;
  budget_ = kMaxCommands;
  RunGlyph(code, 0);
  if (IsVertical() && sink_ != nullptr) sink_->GetTransformStack().TranslatePost(0, -scaleY_ * cellHeight_, 0);
}

void DgnShxFont::EmitLine(const Point2d& a, const Point2d& b) {
  if (penDown_ && sink_ != nullptr) SendLine(a, b);
}

// The arc starts at current_, from which the centre is worked back, and current_ moves to its end
// even with the pen up. The radius is in x units; k stretches y when the two scales differ. From
// (0, 0) with start 0, a quarter-turn sweep, radius 10 and equal scales, the centre is (-10, 0)
// and the end (-10, 10).
void DgnShxFont::StrokeArc(double start, double sweep, double radius) {
  const double k = halfX_ == 0 ? 1 : halfY_ / halfX_;
  const Point2d centre{current_.x - radius * std::cos(start), current_.y - k * radius * std::sin(start)};
  std::array<Point2d, kArcPoints> points;
  for (int i = 0; i < kArcPoints; ++i) {
    const double a = start + i * sweep / (kArcPoints - 1);
    points[static_cast<std::size_t>(i)] = {centre.x + radius * std::cos(a), centre.y + k * radius * std::sin(a)};
  }
  current_ = points.back();
  if (penDown_ && sink_ != nullptr) SendPolyline(points);
}

double DgnShxFont::RunGlyph(std::uint8_t code, int depth) {
  halfX_ = scaleX_ / 2;
  halfY_ = scaleY_ / 2;
  current_ = pen_;
  penDown_ = true;
  // Both codes draw the shape stored under 0xF8, where Load also puts shape 258.
  if (code == 0xD8) code = 0xF8;
  const auto program = programs_[code];
  if (program.empty()) return 0;

  // Local to this run, so a sub-shape cannot pop its caller's points.
  std::vector<Point2d> stack;
  bool execute = true;
  std::size_t i = 0;
  // Past the end operands read as 0, so a program cut inside a command still finishes.
  const auto next = [&]() -> int { return i < program.size() ? program[i++] : 0; };
  const auto nextSigned = [&]() -> int { return static_cast<std::int8_t>(next()); };
  // Callers read the operands before calling, so a suppressed move consumes its bytes without
  // drawing or moving.
  const auto moveBy = [&](double dx, double dy, bool run) {
    const Point2d target{current_.x + dx * halfX_ * 2, current_.y + dy * halfY_ * 2};
    if (!run) return;
    EmitLine(current_, target);
    current_ = target;
  };
  const auto bulgeArc = [&](int dx, int dy, int bulge, bool run) {
    const Point2d end{current_.x + 2 * dx * halfX_, current_.y + 2 * dy * halfY_};
    if (!run) return;
    const auto arc = ArcFromChordAndBulge(current_, end, bulge / 128.0);
    if (arc) {
      StrokeArc(arc->start, arc->sweep, arc->primary);
    } else {
      EmitLine(current_, end);  // no bulge: the straight segment
      current_ = end;
    }
  };

  // Sub-shapes draw on the same budget, which bounds the total work even when shapes name each
  // other in a loop.
  while (i < program.size() && budget_ > 0) {
    --budget_;
    const int command = next();
    // Suppression lasts for one command: the flag is taken and reset before the dispatch, so that
    // what command 14 stores reaches just the next one.
    const bool run = execute;
    execute = true;
    if (command >= 0x10) {
      // The high four bits are the length and the low four the direction: 0x34 moves 3 units
      // straight up.
      const double length = command >> 4;
      const auto& d = kDirections[static_cast<std::size_t>(command & 0x0F)];
      moveBy(d[0] * length, d[1] * length, run);
      continue;
    }
    switch (command) {
      case 0:
        // The end of the character, also when suppressed: what would follow is not a command.
        break;
      case 1:
        if (run) penDown_ = true;
        continue;
      case 2:
        if (run) penDown_ = false;
        continue;
      case 3:
      case 4: {
        const int factor = next();
        // A factor of 0 is ignored, which also avoids dividing by it. Factors accumulate: divide
        // by 2, then multiply by 3, and later moves are 1.5 times their size.
        if (run && factor != 0) {
          const double f = command == 3 ? 1.0 / factor : factor;
          halfX_ *= f;
          halfY_ *= f;
        }
        continue;
      }
      case 5:
        if (run && stack.size() < kPointStack) stack.push_back(current_);
        continue;
      case 6:
        if (run && !stack.empty()) {
          // The pen jumps back without drawing a line.
          current_ = stack.back();
          stack.pop_back();
        }
        continue;
      case 7: {
        const int sub = next();
        if (run && depth < kMaxSubshapeDepth) {
          const Point2d savedPen = pen_;
          RunGlyph(static_cast<std::uint8_t>(sub), depth + 1);
          current_ = pen_;
          pen_ = savedPen;
        }
        continue;
      }
      case 8: {
        const int dx = nextSigned();
        const int dy = nextSigned();
        moveBy(dx, dy, run);
        continue;
      }
      case 9:
        // Runs to the 0, 0 pair even when suppressed, or the remaining pairs would be taken for
        // commands.
        while (i < program.size()) {
          const int dx = nextSigned();
          const int dy = nextSigned();
          if (dx == 0 && dy == 0) break;
          moveBy(dx, dy, run);
        }
        continue;
      case 10:
      case 11: {
        double radius = 0;
        int octants = 0;
        if (command == 10) {
          radius = next();
          octants = next();
        } else {
          next();  // start offset
          next();  // end offset
          const int high = next();
          radius = high * 256 + next();
          octants = next();
        }
        if (run) {
          // Bit 7 means clockwise, bits 4 to 6 are the starting octant, and bits 0 to 2 the octant
          // count, with 0 for a full circle. 0xA2 starts at 90 degrees and sweeps 90 degrees
          // clockwise.
          const double start = ((octants >> 4) & 7) * kOctant;
          const int count = (octants & 7) == 0 ? 8 : (octants & 7);
          const double sweep = ((octants & 0x80) != 0 ? -1 : 1) * count * kOctant;
          StrokeArc(start, sweep, radius * halfX_ * 2);
        }
        continue;
      }
      case 12: {
        const int dx = nextSigned();
        const int dy = nextSigned();
        const int bulge = nextSigned();
        bulgeArc(dx, dy, bulge, run);
        continue;
      }
      case 13:
        while (i < program.size()) {
          const int dx = nextSigned();
          const int dy = nextSigned();
          // The closing pair has no bulge byte, so it is tested before the bulge is read.
          if (dx == 0 && dy == 0) break;
          bulgeArc(dx, dy, nextSigned(), run);
        }
        continue;
      case 14:
        // The next command is skipped for horizontal and vertical text alike; DrawGlyph places
        // vertical text itself.
        execute = false;
        continue;
      default:
        continue;
    }
    break;  // command 0
  }
  // The advance is where the pen ends, including moves with the pen up. Just x is carried over, so
  // a glyph that ends off the baseline does not shift the next one.
  const double advance = current_.x - pen_.x;
  pen_.x = current_.x;
  return advance;
}

}  // namespace mbx::dgn
