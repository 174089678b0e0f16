/*
 * Checks the bit-level encoding of drawing values in both directions. Values written through
 * BitWriter are read back by BitReader in the same order, since the stream carries no markers and
 * one read of the wrong width would shift all that follow. Other tests pin exact bytes and check
 * values, so that a mistake shared by writer and reader can't cancel out, and show that reads past
 * a limit throw FormatError.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/bit_writer.h"
#include "kit/dwg/container/check_values.h"

namespace mbx::kit::dwg {
namespace {

TEST(BitStream, ValuesComeBackAsWritten) {
  for (Version version : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    BitWriter w(version);
    // The values sit on the edges between stored forms: 0 and 256 have two-bit codes of their own
    // as shorts, 255 is the last to fit one byte, and 257 needs all sixteen bits.
    const std::uint16_t shorts[] = {0, 1, 255, 256, 257, 0xFFFF};
    const std::uint32_t longs[] = {0, 1, 255, 256, 0xFFFFFFFF};
    const double doubles[] = {0.0, 1.0, -0.0, 0.5, 1e300, -123.456};
    // The last byte of a signed value keeps only six bits for the number, as one goes to the sign:
    // 63 is the last to fit one byte, 64 needs two, and 8191 is the last to fit two.
    const std::int64_t signedChars[] = {0, 1, -1, 63, 64, -64, 8191, -1000000, std::int64_t{1} << 40};
    for (auto v : shorts) w.BS(v);
    for (auto v : longs) w.BL(v);
    for (auto v : doubles) w.BD(v);
    for (auto v : signedChars) w.MC(v);
    w.UMC(0x123456789ull);
    w.MS(0x12345678);
    w.H({5, 0x1F});
    w.H({0xC, 0});
    w.H({3, 0x0102030405060708ull});
    // The second argument is the default the value is stored against, and the reader must pass the
    // same one. 10.25 shares its top two bytes with 10.0, the next value equals its default, and
    // 3.0 differs from -1e10 even in sign.
    w.DD(10.25, 10.0);
    w.DD(10.0, 10.0);
    w.DD(3.0, -1e10);
    w.BT(0.0);
    w.BT(2.5);
    w.BE({0, 0, 1});
    w.BE({0, 1, 0});
    w.T("Grüße ΩΣ");
    w.ThreeB(0);
    w.ThreeB(2);
    w.ThreeB(6);
    w.ThreeB(7);
    w.BLL(0x0000123456789Aull);

    BitReader r(w.Bytes(), version);
    for (auto v : shorts) EXPECT_EQ(r.BS(), v);
    for (auto v : longs) EXPECT_EQ(r.BL(), v);
    // Since -0.0 == 0.0, a comparison of values would miss a lost sign, so this pass compares
    // signs alone and the second reader compares the values.
    for (auto v : doubles) EXPECT_EQ(std::signbit(r.BD()), std::signbit(v));
    BitReader again(w.Bytes(), version);
    for (std::size_t i = 0; i < std::size(shorts); ++i) again.BS();
    for (std::size_t i = 0; i < std::size(longs); ++i) again.BL();
    for (auto v : doubles) EXPECT_EQ(again.BD(), v);
    for (auto v : signedChars) EXPECT_EQ(again.MC(), v);
    EXPECT_EQ(again.UMC(), 0x123456789ull);
    EXPECT_EQ(again.MS(), 0x12345678u);
    EXPECT_EQ(again.H(), (HandleRef{5, 0x1F}));
    EXPECT_EQ(again.H(), (HandleRef{0xC, 0}));
    EXPECT_EQ(again.H(), (HandleRef{3, 0x0102030405060708ull}));
    EXPECT_EQ(again.DD(10.0), 10.25);
    EXPECT_EQ(again.DD(10.0), 10.0);
    EXPECT_EQ(again.DD(-1e10), 3.0);
    EXPECT_EQ(again.BT(), 0.0);
    EXPECT_EQ(again.BT(), 2.5);
    EXPECT_EQ(again.BE(), (Point3{0, 0, 1}));
    EXPECT_EQ(again.BE(), (Point3{0, 1, 0}));
    EXPECT_EQ(again.T(), "Grüße ΩΣ") << VersionCode(version);
    EXPECT_EQ(again.ThreeB(), 0);
    EXPECT_EQ(again.ThreeB(), 2);
    EXPECT_EQ(again.ThreeB(), 6);
    EXPECT_EQ(again.ThreeB(), 7);
    EXPECT_EQ(again.BLL(), 0x0000123456789Aull);
    // Less than a byte may be left, the padding of the last one, so the reads together took as
    // many bits as were written.
    EXPECT_LT(again.BitsLeft(), 8u);
  }
}

TEST(BitStream, StoredFormsAreTheShortOnes) {
  // A bit short of 0 is the two bits 10, one of 256 the bits 11; a handle is code and length, then big-endian bytes.
  BitWriter w(Version::R2000);
  w.BS(0);
  w.BS(256);
  w.BD(1.0);
  w.BB(0);
  ASSERT_EQ(w.Bytes().size(), 1u);
  EXPECT_EQ(w.Bytes()[0], 0b10110100);
  BitWriter h(Version::R2000);
  h.H({4, 0x1234});
  EXPECT_EQ(h.Bytes(), (std::vector<std::uint8_t>{0x42, 0x12, 0x34}));
  BitWriter m(Version::R2000);
  // -1 is magnitude 1 with the sign bit 0x40, giving 0x41. 0x80 gives its low seven bits, all
  // zero, with the continuation bit 0x80, and then 0x01.
  m.MC(-1);
  m.UMC(0x80);
  EXPECT_EQ(m.Bytes(), (std::vector<std::uint8_t>{0x41, 0x80, 0x01}));
}

TEST(CheckValues, KnownValues) {
  const std::string_view digits = "123456789";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size());
  EXPECT_EQ(PageCrc2007(bytes), 0x39557F282C02B821ull);
  EXPECT_EQ(HeaderCrc2007(bytes), 0xB4268774201869A1ull);
  EXPECT_EQ(PageChecksum2007(bytes), 0x21910485u);
  EXPECT_EQ(Crc16(bytes, 0), 0xBB3Du);  // the reflected 0xA001 polynomial from zero
}

TEST(BitStream, RelativeHandlesResolveAgainstTheirObject) {
  EXPECT_EQ((HandleRef{6, 0}).Resolve(0x20), 0x21u);
  EXPECT_EQ((HandleRef{8, 0}).Resolve(0x20), 0x1Fu);
  EXPECT_EQ((HandleRef{0xA, 5}).Resolve(0x20), 0x25u);
  EXPECT_EQ((HandleRef{0xC, 5}).Resolve(0x20), 0x1Bu);
  EXPECT_EQ((HandleRef{4, 5}).Resolve(0x20), 5u);
}

TEST(BitStream, ReadsStopAtTheLimitWithTheirOffset) {
  const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0xFF};
  BitReader r(bytes, Version::R2000, 1000);
  // The limit counts bits: the first byte ends at bit 8, the second would end at 16, past 10. The
  // error names the byte where that read began, base 1000 plus 1.
  r.SetLimit(10);
  r.RC();
  try {
    r.RC();
    FAIL() << "a read past the limit succeeded";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.Offset(), 1001u);
  }
  BitReader text(bytes, Version::R2000);
  text.Bits(2);  // a bit short of 0xFF.. would claim a long text
  EXPECT_THROW(text.T(), FormatError);
  BitReader count(bytes, Version::R2000);
  EXPECT_THROW(count.RequireItems(1000, 8), FormatError);
  EXPECT_THROW(count.SetLimit(25), FormatError);
}

}  // namespace
}  // namespace mbx::kit::dwg
