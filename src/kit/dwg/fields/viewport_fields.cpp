// A paper-space viewport across versions. Before 2000 a viewport entity holds only the window it cuts into paper
// space; what it shows of model space lies in its extended data, under the application "ACAD": the text "MVIEW",
// then in braces the version of that form (16), the view, the snap and grid, whether the viewport hides lines when
// plotted, and in braces of their own the layers frozen in it. From 2000 on those are the entity's own fields, and
// the extended data no longer holds them.

#include "kit/dwg/fields/viewport_fields.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "kit/dwg/objects/extended_data.h"
#include "kit/model/handle.h"

namespace mbx::kit::dwg {
namespace {

constexpr std::string_view kViewMarker = "MVIEW";
constexpr std::int16_t kViewFormVersion = 16;

// The status bits of 2000 and on that R14 keeps in values of their own.
constexpr std::uint32_t kViewMode = 0x1F;  // perspective, front and back clipping, following the UCS, front clip
constexpr std::uint32_t kIconOn = 0x20, kIconAtOrigin = 0x40, kFastZoom = 0x80, kSnap = 0x100, kGrid = 0x200;
constexpr std::uint32_t kIsometric = 0x400, kHidePlot = 0x800, kIsoPairTop = 0x1000, kIsoPairRight = 0x2000;
// A locked zoom; set in every viewport from 2000 on; a viewport that is clipped by a boundary, or turned off; how
// the grid shows (beyond the limits, adapting to the zoom, subdivided, following a dynamic coordinate system).
constexpr std::uint32_t kLockedZoom = 0x4000, kAlwaysSet = 0x8000, kClipped = 0x10000, kOff = 0x20000;
constexpr std::uint32_t kGridDisplay = 0x40000 | 0x80000 | 0x100000 | 0x200000;
constexpr std::uint32_t kHeldByR14 = kViewMode | kIconOn | kIconAtOrigin | kFastZoom | kSnap | kGrid | kIsometric |
                                     kHidePlot | kIsoPairTop | kIsoPairRight | kAlwaysSet;

// Frozen layers are references in extended data; here they stay handles, written as text.
std::string LayerText(std::uint64_t layer) { return kit::Handle(layer).Hex(); }
std::uint64_t LayerHandle(const std::string& text) { return kit::Handle::FromHex(text).value_or(kit::Handle()).value; }

bool IsText(const kit::XDataItem& item, std::int16_t code, std::string_view text) {
  const auto* s = std::get_if<std::string>(&item.value);
  return item.code == code && s != nullptr && *s == text;
}

// The values of the older form, taken in their order.
class ViewValues {
 public:
  ViewValues(const std::vector<kit::XDataItem>& items, std::size_t at, std::uint64_t handle)
      : items_(items), at_(at), handle_(handle) {}

  double Real() { return Take<double>(1040); }
  std::int16_t Integer() { return Take<std::int16_t>(1070); }
  Point3 Point() {
    const auto p = Take<kit::Point3>(1010);
    return {p.x, p.y, p.z};
  }
  std::string Layer() { return Take<std::string>(1003); }
  void Open() { Brace("{"); }
  void Close() { Brace("}"); }
  bool AtClose() const { return at_ < items_.size() && IsText(items_[at_], 1002, "}"); }
  std::size_t At() const { return at_; }

 private:
  template <class T>
  T Take(std::int16_t code) {
    if (at_ >= items_.size() || items_[at_].code != code || !std::holds_alternative<T>(items_[at_].value)) {
      Refuse(code);
    }
    return std::get<T>(items_[at_++].value);
  }
  void Brace(std::string_view which) {
    if (at_ >= items_.size() || !IsText(items_[at_], 1002, which)) Refuse(1002);
    ++at_;
  }
  [[noreturn]] void Refuse(std::int16_t code) const {
    throw std::runtime_error(
        fmt::format("the viewport {:X} keeps its view in extended data of another form than a DWG R14 viewport's "
                    "(value {} is not of code {})",
                    handle_, at_, code));
  }

  const std::vector<kit::XDataItem>& items_;
  std::size_t at_;
  std::uint64_t handle_;
};

kit::XDataItem Value(std::int16_t code, std::variant<std::string, double, std::int16_t, kit::Point3> v) {
  kit::XDataItem item;
  item.code = code;
  std::visit([&](auto&& x) { item.value = x; }, v);
  return item;
}

}  // namespace

void ViewportFields::Translate(const KindTranslation& t, ObjectFrame& frame) {
  if (t.from == t.to) return;
  const ViewportFields plain;
  if (AtLeast(t.from, Version::R2007) && !AtLeast(t.to, Version::R2007)) {
    if (gridMajor != plain.gridMajor || !lighting.IsDefault() || background != 0 || shadePlot != 0) {
      throw NotHeld(
          fmt::format("the viewport {:X} has a lighting, background or grid that a DWG {} drawing cannot "
                      "hold",
                      t.handle, VersionName(t.to)));
    }
  }
  if (AtLeast(t.from, Version::R2004) && !AtLeast(t.to, Version::R2004) && shadePlotMode != plain.shadePlotMode) {
    throw NotHeld(fmt::format("the viewport {:X} plots shaded ({}), which a DWG {} drawing cannot say", t.handle,
                              shadePlotMode, VersionName(t.to)));
  }
  const bool fromR14 = !AtLeast(t.from, Version::R2000), toR14 = !AtLeast(t.to, Version::R2000);
  std::vector<std::string> lacks;
  if (std::string style = LostVisualStyle(t, visualStyle); !style.empty()) lacks.push_back(std::move(style));
  if (toR14 && !fromR14) CheckWhatR14Holds(t, lacks);
  SayWrittenWithout(t, "viewport", lacks);
  if (fromR14 && !toR14) TakeViewFrom(frame, t);
  entityHeader = 0;
  std::erase_if(frozenLayers, [&](std::uint64_t layer) { return !t.written(layer); });
  for (std::uint64_t* h : {&clipBoundary, &namedUcs, &baseUcs, &background, &visualStyle, &shadePlot, &sun}) {
    if (*h != 0 && !t.written(*h)) *h = 0;
  }
  if (toR14 && !fromR14) GiveViewTo(frame, t);
}

// The fields take the view that the extended data holds, which then holds it no longer; an application left with
// no values goes too. The 2000 fields that R14 has no value for keep what a 2000 file holds for a viewport of R14.
void ViewportFields::TakeViewFrom(ObjectFrame& frame, const KindTranslation& t) {
  for (auto x = frame.extendedData.begin(); x != frame.extendedData.end(); ++x) {
    std::vector<kit::XDataItem> items = DecodeExtendedData(x->second, t.to, t.codePage, 0, LayerText);
    const auto marker =
        std::find_if(items.begin(), items.end(), [](const kit::XDataItem& i) { return IsText(i, 1000, kViewMarker); });
    if (marker == items.end()) continue;
    ViewValues v(items, static_cast<std::size_t>(marker - items.begin()) + 1, t.handle);
    v.Open();
    v.Integer();  // the form's version
    viewTarget = v.Point(), viewDirection = v.Point();
    twist = v.Real(), viewHeight = v.Real();
    viewCenter.x = v.Real(), viewCenter.y = v.Real();
    lensLength = v.Real(), frontClip = v.Real(), backClip = v.Real();
    const auto bit = [](std::int16_t value, std::uint32_t set) { return value != 0 ? set : 0u; };
    statusFlags = kAlwaysSet | (static_cast<std::uint32_t>(v.Integer()) & kViewMode);
    circleZoom = static_cast<std::uint16_t>(v.Integer());
    v.Integer();  // fast zoom, which 2000 no longer has
    const std::int16_t icon = v.Integer();
    statusFlags |= bit(icon & 1, kIconOn) | bit(icon & 2, kIconAtOrigin);
    statusFlags |= bit(v.Integer(), kSnap) | bit(v.Integer(), kGrid) | bit(v.Integer(), kIsometric);
    const std::int16_t isoPair = v.Integer();
    statusFlags |= bit(isoPair == 1, kIsoPairTop) | bit(isoPair == 2, kIsoPairRight);
    snapAngle = v.Real();
    snapBase.x = v.Real(), snapBase.y = v.Real();
    snapSpacing.x = v.Real(), snapSpacing.y = v.Real();
    gridSpacing.x = v.Real(), gridSpacing.y = v.Real();
    statusFlags |= bit(v.Integer(), kHidePlot);
    v.Open();
    frozenLayers.clear();
    while (!v.AtClose()) frozenLayers.push_back(LayerHandle(v.Layer()));
    v.Close();
    v.Close();
    ucsAtOrigin = false;
    items.erase(marker, items.begin() + static_cast<std::ptrdiff_t>(v.At()));
    if (items.empty()) {
      frame.extendedData.erase(x);
    } else {
      x->second = EncodeExtendedData(items, t.to, t.codePage, LayerHandle);
    }
    return;
  }
  throw std::runtime_error(fmt::format("the viewport {:X} holds no view in its extended data", t.handle));
}

// R14 cannot say that a viewport is off, clipped or in a coordinate system of its own: such a viewport is left out.
// It has no place for some settings, which the viewport is written without, and the save says so. The flag that 2000
// keeps for the icon at the coordinate system's origin is ignored by the programs that write it, and goes unsaid.
void ViewportFields::CheckWhatR14Holds(const KindTranslation& t, std::vector<std::string>& lacks) const {
  const auto notHeld = [&](std::string_view what) {
    return NotHeld(
        fmt::format("the viewport {:X} {}, which a DWG {} viewport cannot say", t.handle, what, VersionName(t.to)));
  };
  if ((statusFlags & kOff) != 0) throw notHeld("is off");
  if ((statusFlags & kClipped) != 0 || clipBoundary != 0) throw notHeld("is clipped by a boundary");
  const ViewportFields plain;
  if (!(ucsOrigin == plain.ucsOrigin) || !(ucsXAxis == plain.ucsXAxis) || !(ucsYAxis == plain.ucsYAxis) ||
      ucsElevation != 0 || ucsOrthographic != 0 || namedUcs != 0 || baseUcs != 0) {
    throw notHeld("has a coordinate system of its own");
  }
  if (renderMode != 0) lacks.push_back(fmt::format("its render mode ({})", renderMode));
  if (!styleSheet.value.empty()) lacks.push_back(fmt::format("its plot style table (\"{}\")", styleSheet.value));
  if (!ucsPerViewport) lacks.push_back("its following the drawing's coordinate system");
  if ((statusFlags & kLockedZoom) != 0) lacks.push_back("its locked zoom");
  if (const std::uint32_t grid = statusFlags & kGridDisplay; grid != 0) {
    lacks.push_back(fmt::format("its grid display settings (status bits {:X})", grid));
  }
  if (const std::uint32_t rest = statusFlags & ~(kHeldByR14 | kLockedZoom | kGridDisplay); rest != 0) {
    lacks.push_back(fmt::format("its status bits {:X}", rest));
  }
}

// The extended data of the application "ACAD" takes the view.
void ViewportFields::GiveViewTo(ObjectFrame& frame, const KindTranslation& t) const {
  if (t.acadApplication == 0) {
    throw std::runtime_error(
        fmt::format("no application \"ACAD\" is registered to keep the view of viewport {:X}", t.handle));
  }
  const auto integer = [](std::uint32_t set) { return Value(1070, static_cast<std::int16_t>(set != 0 ? 1 : 0)); };
  std::vector<kit::XDataItem> items = {
      Value(1000, std::string(kViewMarker)),
      Value(1002, std::string("{")),
      Value(1070, kViewFormVersion),
      Value(1010, kit::Point3{viewTarget.x, viewTarget.y, viewTarget.z}),
      Value(1010, kit::Point3{viewDirection.x, viewDirection.y, viewDirection.z}),
      Value(1040, twist),
      Value(1040, viewHeight),
      Value(1040, viewCenter.x),
      Value(1040, viewCenter.y),
      Value(1040, lensLength),
      Value(1040, frontClip),
      Value(1040, backClip),
      Value(1070, static_cast<std::int16_t>(statusFlags & kViewMode)),
      Value(1070, static_cast<std::int16_t>(circleZoom)),
      Value(1070, std::int16_t{1}),  // fast zoom, on in every R14 viewport
      Value(1070, static_cast<std::int16_t>(((statusFlags & kIconOn) != 0 ? 1 : 0) |
                                            ((statusFlags & kIconAtOrigin) != 0 ? 2 : 0))),
      integer(statusFlags & kSnap),
      integer(statusFlags & kGrid),
      integer(statusFlags & kIsometric),
      Value(1070, static_cast<std::int16_t>(
                      (statusFlags & kIsoPairTop) != 0 ? 1 : ((statusFlags & kIsoPairRight) != 0 ? 2 : 0))),
      Value(1040, snapAngle),
      Value(1040, snapBase.x),
      Value(1040, snapBase.y),
      Value(1040, snapSpacing.x),
      Value(1040, snapSpacing.y),
      Value(1040, gridSpacing.x),
      Value(1040, gridSpacing.y),
      integer(statusFlags & kHidePlot),
      Value(1002, std::string("{")),
  };
  for (const std::uint64_t layer : frozenLayers) items.push_back(Value(1003, LayerText(layer)));
  items.push_back(Value(1002, std::string("}")));
  items.push_back(Value(1002, std::string("}")));
  std::vector<std::uint8_t> bytes = EncodeExtendedData(items, t.to, t.codePage, LayerHandle);
  const auto acad = std::find_if(frame.extendedData.begin(), frame.extendedData.end(),
                                 [&](const auto& x) { return x.first == t.acadApplication; });
  if (acad != frame.extendedData.end()) {
    acad->second.insert(acad->second.end(), bytes.begin(), bytes.end());
  } else {
    frame.extendedData.emplace_back(t.acadApplication, std::move(bytes));
  }
}

}  // namespace mbx::kit::dwg
