/*
 * Builds an object's body as the counterpart of ReadObjectHead. The constructor writes the common
 * part into separate data and handle streams, a field list then adds its own values to both, and
 * Finish joins the streams and fills in the size. The order and conditions of the writes must
 * match the reader's, since nothing in the body labels a field.
 */
#include "kit/dwg/objects/writer.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace mbx::kit::dwg {

// fields_ is given data_ and handles_, so it must stay declared after them.
ObjectBuilder::ObjectBuilder(Version version, int codePage, const ObjectFrame& f)
    : version_(version), data_(version), strings_(version), handles_(version), fields_(data_, handles_) {
  data_.SetCodePage(codePage);
  if (AtLeast(version, Version::R2007)) data_.SetStringStream(&strings_);
  data_.BS(f.type);
  if (AtLeast(version, Version::R2000)) {
    // The size isn't known yet, so a zero holds its place and its position is kept for Finish to
    // patch.
    sizeAt_ = data_.BitPosition();
    data_.RL(0);
  }
  data_.H({0, f.handle});
  for (const auto& [application, bytes] : f.extendedData) {
    data_.BS(static_cast<std::uint16_t>(bytes.size()));
    data_.H({5, application});
    data_.RawBytes(bytes);
  }
  data_.BS(0);  // end of extended data
  if (f.isEntity) {
    data_.B(!f.graphics.empty());
    if (!f.graphics.empty()) {
      data_.RL(static_cast<std::uint32_t>(f.graphics.size()));
      data_.RawBytes(f.graphics);
    }
  }
  // Older versions keep the size here, after the graphics, rather than right after the type.
  if (!AtLeast(version, Version::R2000)) {
    sizeAt_ = data_.BitPosition();
    data_.RL(0);
  }
  const bool r2000 = AtLeast(version, Version::R2000);
  const bool r2004 = AtLeast(version, Version::R2004);
  if (f.isEntity) {
    data_.BB(f.entityMode);
    data_.BL(static_cast<std::uint32_t>(f.reactors.size()));
    if (r2004) data_.B(f.extensionDictionary == 0);
    const bool linetypeByLayer = f.linetypeFlags == 0;
    if (!r2000) data_.B(linetypeByLayer);
    if (!r2004) data_.B(false);  // neighbours are given
    if (r2004) {
      data_.ENC(f.colour, f.colourBook != 0);
    } else {
      data_.CMC(f.colour);
    }
    data_.BD(f.linetypeScale);
    if (r2000) {
      data_.BB(f.linetypeFlags);
      data_.BB(0);  // plot style by layer
    }
    if (AtLeast(version, Version::R2007)) {
      data_.BB(f.material != 0 ? 3 : 0);  // its own material, or its layer's
      data_.RC(0);
    }
    data_.BS(f.invisibility);
    if (r2000) data_.RC(f.lineWeight);

    // In modes 1 and 2 no owner is written, and the reader expects none.
    if (f.entityMode == 0) handles_.H({4, f.owner});
    Links(f);
    // The layer precedes the neighbours before 2000 and follows them from 2000 on, hence the two
    // places that write it.
    if (!r2000) {
      handles_.H({5, f.layer});
      if (!linetypeByLayer) handles_.H({5, f.linetype});
    }
    if (!r2004) {
      handles_.H({4, f.previous});
      handles_.H({4, f.next});
    }
    if (r2004 && f.colourBook != 0) handles_.H({5, f.colourBook});
    if (r2000) {
      handles_.H({5, f.layer});
      if (f.linetypeFlags == 3) handles_.H({5, f.linetype});
    }
    if (AtLeast(version, Version::R2007) && f.material != 0) handles_.H({5, f.material});
  } else {
    data_.BL(static_cast<std::uint32_t>(f.reactors.size()));
    // Set only when Links will write no dictionary handle, so the flag and the handle stream
    // agree.
    if (r2004) data_.B(f.extensionDictionary == 0 && !f.extensionDictionaryPlace);
    handles_.H({4, f.owner});
    Links(f);
  }
}

// The reactors, then the extension dictionary: before 2004 its place is always taken, by a null handle if need be.
void ObjectBuilder::Links(const ObjectFrame& f) {
  for (std::uint64_t r : f.reactors) handles_.H({4, r});
  if (f.extensionDictionary != 0 || f.extensionDictionaryPlace || !AtLeast(version_, Version::R2004)) {
    handles_.H({3, f.extensionDictionary});
  }
}

std::vector<std::uint8_t> ObjectBuilder::Finish() {
  // The texts must be appended before the size is taken, because the size also tells the reader
  // where the handles start.
  if (AtLeast(version_, Version::R2007)) data_.AppendStrings(strings_);
  const std::uint64_t dataBits = data_.BitPosition();
  data_.PatchRL(sizeAt_, static_cast<std::uint32_t>(dataBits));
  // The data may end within a byte, so the handles are copied as bits: after 805 data bits the
  // first handle starts at bit 805, without padding.
  data_.CopyBits(handles_.Bytes(), 0, handles_.BitPosition());
  return data_.Release();
}

}  // namespace mbx::kit::dwg

namespace mbx::kit::dwg {

std::string NonFiniteValue::Describe(double value, std::uint64_t handle, std::uint16_t type) {
  // NaN is tested first because every ordering comparison with it is false, and it would otherwise
  // be called negative infinite.
  const std::string number = std::isnan(value) ? "NaN"
                             : value > 0       ? "an infinite number"
                                               : "a negative infinite number";
  // Handle 0 stands for no known object. BuildObject throws the error again with the frame's
  // handle and type, which lets the message name the object, its handle in hexadecimal.
  if (handle == 0) return fmt::format("it holds {} where a DWG holds a finite number", number);
  return fmt::format("the object {:X} (of type {}) holds {} where a DWG holds a finite number", handle, type, number);
}

}  // namespace mbx::kit::dwg
