/*
 * Decodes UTF-8 one code point at a time and builds validation, counting, cutting, case mapping
 * and case-blind comparison on that decoder. Each loop hands its byte index to NextCodePoint,
 * which moves it on by at least one byte, so the loops end on malformed text too. Functions that
 * return a string encode the result again through AppendUtf8; those that return a view point into
 * the caller's text, which must outlive it. Comparison and hashing both work on folded code
 * points, so names that compare equal also hash alike.
 */
#include "base/utf8.h"

#include <utility>

namespace mbx {

// The caller keeps position below text.size(), since the lead byte is read without a check.
char32_t NextCodePoint(std::string_view text, std::size_t& position) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(position);
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  // The smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++position;
    return kReplacementCharacter;
  }
  // Tested before the loop, so that a sequence cut off by the end of the text is not read past it.
  if (position + static_cast<std::size_t>(length) > text.size()) {
    ++position;
    return kReplacementCharacter;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(position + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) {
      ++position;
      return kReplacementCharacter;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++position;
    return kReplacementCharacter;
  }
  position += static_cast<std::size_t>(length);
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form, so what is written always decodes
  // again.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    c = kReplacementCharacter;
  }
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    // U+FFFD may also stand in the text itself, as EF BF BD; only one that the decoder made up for
    // a bad byte fails.
    if (NextCodePoint(text, i) == kReplacementCharacter && text.substr(start, 3) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

std::string SanitiseUtf8(std::string_view text) {
  std::string out;
  // Only a first guess: a malformed byte grows to the three bytes of U+FFFD.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    AppendUtf8(out, NextCodePoint(text, i));
  }
  return out;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    NextCodePoint(text, i);
  }
  return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    NextCodePoint(text, i);
  }
  return text.substr(0, i);
}

std::string_view FitBytes(std::string_view text, std::size_t byteLimit) {
  std::size_t fitted = 0;
  for (std::size_t i = 0; i < text.size();) {
    NextCodePoint(text, i);
    // With characters of 1, 2 and 3 bytes and a limit of 4, i runs 1, 3, 6 and fitted stays at 3.
    if (i > byteLimit) {
      break;
    }
    fitted = i;
  }
  return text.substr(0, fitted);
}

char32_t FoldCase(char32_t c) {
  if (c < 0x80) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  }
  // 0xD7 is the multiplication sign and 0x3A2 is unassigned, so both stay out of the runs.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
    return c + 32;
  }
  if (c >= 0x400 && c <= 0x40F) {
    return c + 80;
  }
  // Latin Extended-A pairs upper and lower case as even and odd code points, with two runs shifted by one.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // In the shifted runs the odd code point is the capital: 0x139 folds to 0x13A, but 0x100 to
    // 0x101.
    const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return shifted ? ((c % 2 == 1) ? c + 1 : c) : ((c % 2 == 0) ? c + 1 : c);
  }
  if (c == 0x178) {
    return 0xFF;
  }
  return c;
}

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    AppendUtf8(out, FoldCase(NextCodePoint(text, i)));
  }
  return out;
}

std::string ToUpper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = NextCodePoint(text, i);
    // Final sigma, 0x3C2, stays as it is, because 32 less would be the unassigned 0x3A2.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F)) {
      c -= 32;
    } else if (c >= 0x450 && c <= 0x45F) {
      c -= 80;
    } else if (c >= 0x100 && c <= 0x17F && FoldCase(c) == c) {
      // Searches for the neighbour that folds to c, which keeps the pairing rules in FoldCase
      // alone: 0x101 finds 0x100. A letter without such a neighbour is kept.
      for (char32_t candidate : {c - 1, c + 1}) {
        if (candidate != c && FoldCase(candidate) == c) {
          c = candidate;
          break;
        }
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

namespace {

/// The folded code points of a and b at i and j, and past them: two ASCII bytes are folded on the spot, as FoldCase
/// folds them, since names are mostly ASCII and these comparisons order every map of names.
std::pair<char32_t, char32_t> NextFoldedPair(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
  const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
  // The OR stays below 0x80 only when both bytes are ASCII; otherwise both sides go through the
  // decoder.
  if ((x | y) < 0x80) {
    ++i, ++j;
    auto fold = [](unsigned char c) -> char32_t { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return {fold(x), fold(y)};
  }
  const char32_t first = FoldCase(NextCodePoint(a, i));
  return {first, FoldCase(NextCodePoint(b, j))};
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto [x, y] = NextFoldedPair(a, i, b, j);
    if (x != y) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto [x, y] = NextFoldedPair(a, i, b, j);
    if (x != y) {
      return x < y;
    }
  }
  // A name that is a prefix of the other sorts first, and equal names give false, as an ordered
  // map requires.
  return i == a.size() && j < b.size();
}

std::size_t NoCaseHash::operator()(std::string_view text) const {
  std::size_t hash = 1469598103934665603ULL;  // FNV-1a over the folded code points
  for (std::size_t i = 0; i < text.size();) {
    hash ^= FoldCase(NextCodePoint(text, i));
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace mbx
