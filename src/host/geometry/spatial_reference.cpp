/*
 * Wraps PROJ coordinate systems and the transformations between them. A definition text is parsed
 * once into a shared object that also caches its WKT, and the queries for code, name, unit and
 * equivalence read that object. Precision grids are filled in separately, either from defaults or
 * fitted to an extent. A transform is built from two known systems; it moves single points, and on
 * top of that whole geometries, rebuilding curved paths segment by segment. PROJ calls that take a
 * context pass null, the default context, so they share its error state and log level.
 */
#include "host/geometry/spatial_reference.h"

#include <proj.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "base/number_text.h"
#include "host/geometry/geometry.h"

namespace mbx::host::geometry {

// Owns the PROJ object, which is released with the last reference that shares this definition. The
// WKT is kept beside it so that reading it needs no further PROJ call.
struct SpatialReference::Definition {
  PJ* crs = nullptr;
  std::string wkt;
  ~Definition() { proj_destroy(crs); }
};

namespace {

std::string ProjError() {
  const int code = proj_context_errno(nullptr);
  const char* text = proj_context_errno_string(nullptr, code);
  return text ? text : "unknown error";
}

/// Why `text` gives no coordinate system. PROJ has no words of its own for a code that its database lacks.
std::string UnknownSystemCause(const std::string& text) {
  const auto colon = text.find(':');
  // Text counts as an authority code only with something before the first colon and nothing but
  // digits after it: "EPSG:99999" qualifies, while "EPSG:" and ":25832" do not.
  const bool authorityCode = colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
                             text.find_first_not_of("0123456789", colon + 1) == std::string::npos;
  if (authorityCode) {
    return "the PROJ database here has no " + text.substr(0, colon) + " code " + text.substr(colon + 1) +
           "; give a code it has (such as EPSG:25832), WKT or a PROJ string";
  }
  const int code = proj_context_errno(nullptr);
  const char* cause = code != 0 ? proj_context_errno_string(nullptr, code) : nullptr;
  // A generic "Unknown error" text is dropped because it would add nothing to the message.
  return "\"" + text + "\" is no coordinate system that PROJ reads" +
         (cause != nullptr && !std::string_view(cause).starts_with("Unknown error") ? ": " + std::string(cause) : "");
}

std::string WktOf(PJ* crs) {
  // PROJ owns the returned text and ties it to the object, so it is copied into a string at once.
  // If neither WKT form can be produced, the result is empty.
  const std::array<const char*, 2> options = {"MULTILINE=NO", nullptr};
  if (const char* wkt = proj_as_wkt(nullptr, crs, PJ_WKT1_GDAL, options.data())) return wkt;
  // Systems without a WKT 1 form (some compound or engineering systems).
  if (const char* wkt = proj_as_wkt(nullptr, crs, PJ_WKT2_2019, options.data())) return wkt;
  return {};
}

struct ProjDestroy {
  void operator()(PJ* object) const { proj_destroy(object); }
};
using OwnedPj = std::unique_ptr<PJ, ProjDestroy>;

/// The single system whose axes a system's x and y are: a bound system's source (a WKT with TOWGS84 is one), a
/// compound system's horizontal part; the system itself otherwise. Null when PROJ gives none.
OwnedPj HorizontalSystem(const PJ* crs) {
  // Works on a clone so that each step of the loop can own and release its object, leaving the
  // caller's system alone.
  OwnedPj system(proj_clone(nullptr, crs));
  while (system) {
    const PJ_TYPE type = proj_get_type(system.get());
    if (type == PJ_TYPE_BOUND_CRS) {
      // The inner call runs before reset releases the old object, so its argument is still alive.
      // Looping handles nesting: a compound system whose horizontal part is bound ends at that
      // part's source. A null result ends the loop.
      system.reset(proj_get_source_crs(nullptr, system.get()));
    } else if (type == PJ_TYPE_COMPOUND_CRS) {
      system.reset(proj_crs_get_sub_crs(nullptr, system.get(), 0));
    } else {
      break;
    }
  }
  return system;
}

}  // namespace

SpatialReference SpatialReference::FromDefinition(std::string_view definition) {
  // PROJ's messages would go to standard error; the error is reported through the exception instead.
  static const bool quiet = (proj_log_level(nullptr, PJ_LOG_NONE), true);
  (void)quiet;
  const std::string text(definition);
  PJ* crs = proj_create(nullptr, text.c_str());
  if (!crs) throw GeometryError(UnknownSystemCause(text));
  // PROJ also parses operations such as pipelines, which have no place here. Nothing owns the
  // object yet, so it must be released by hand before throwing.
  if (!proj_is_crs(crs)) {
    proj_destroy(crs);
    throw GeometryError("\"" + text + "\" is not a coordinate reference system");
  }
  auto def = std::make_shared<Definition>();
  def->crs = crs;
  def->wkt = WktOf(crs);
  SpatialReference reference;
  reference.definition_ = std::move(def);
  return reference;
}

SpatialReference SpatialReference::FromEpsg(int code) { return FromDefinition("EPSG:" + std::to_string(code)); }

std::string SpatialReference::Wkt() const { return definition_ ? definition_->wkt : std::string(); }

std::optional<int> SpatialReference::EpsgCode() const {
  if (!definition_) return std::nullopt;
  // The system's own identifier is tried first, since it is cheap and needs no search.
  const char* authority = proj_get_id_auth_name(definition_->crs, 0);
  const char* code = proj_get_id_code(definition_->crs, 0);
  if (authority && code && std::string_view(authority) == "EPSG") {
    if (auto value = ParseInt32(code)) return *value;
  }
  // A WKT without an authority: ask PROJ for a full-confidence match.
  int* confidence = nullptr;
  PJ_OBJ_LIST* matches = proj_identify(nullptr, definition_->crs, "EPSG", nullptr, &confidence);
  std::optional<int> result;
  // Only the first candidate is looked at, and only at confidence 100; a merely similar system
  // must not be reported under a code that it does not match.
  if (matches && proj_list_get_count(matches) > 0 && confidence && confidence[0] == 100) {
    PJ* match = proj_list_get(nullptr, matches, 0);
    if (const char* matchCode = proj_get_id_code(match, 0)) result = ParseInt32(matchCode);
    proj_destroy(match);
  }
  // Both lists belong to the caller and are released on every outcome; PROJ accepts null for
  // either.
  proj_int_list_destroy(confidence);
  proj_list_destroy(matches);
  return result;
}

std::string SpatialReference::Name() const {
  if (!definition_) return "Unknown";
  const char* name = proj_get_name(definition_->crs);
  return name ? name : "";
}

bool SpatialReference::IsGeographic() const {
  if (!definition_) return false;
  const OwnedPj horizontal = HorizontalSystem(definition_->crs);
  if (!horizontal) return false;
  const PJ_TYPE type = proj_get_type(horizontal.get());
  return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
}

std::optional<double> SpatialReference::MetresPerUnit() const {
  // Geographic axes have an angular unit, whose factor converts to radians, so they must be ruled
  // out before the factor is read as metres.
  if (!definition_ || IsGeographic()) return std::nullopt;
  const OwnedPj horizontal = HorizontalSystem(definition_->crs);
  if (!horizontal) return std::nullopt;
  const OwnedPj system(proj_crs_get_coordinate_system(nullptr, horizontal.get()));
  if (!system) return std::nullopt;
  double factor = 0;
  // Reads the first axis only. A system in kilometres gives 1000, one in international feet
  // 0.3048.
  const int found =
      proj_cs_get_axis_info(nullptr, system.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr, nullptr, nullptr);
  return found && factor > 0 ? std::optional(factor) : std::nullopt;
}

// Two unknown systems are equivalent, an unknown and a known one are not. Sharing one definition
// settles the question without asking PROJ, whose comparison here ignores the axis order of
// geographic systems.
bool SpatialReference::IsEquivalentTo(const SpatialReference& other) const {
  if (!definition_ || !other.definition_) return !definition_ && !other.definition_;
  if (definition_ == other.definition_) return true;
  return proj_is_equivalent_to(definition_->crs, other.definition_->crs,
                               PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS) != 0;
}

void SpatialReference::SetDefaultPrecisions() {
  // A fine grid by default: a coarse one (0.0001) silently moves every coordinate of a copy. Origin and resolution
  // together stay within the 2^53 steps a double counts exactly.
  if (!xy.isSet) {
    xy = IsGeographic() ? Precision{true, -400.0, 1e-9, 8.983152841195215e-9}
                        : Precision{true, -2147483648.0, 1e-6, 0.001};
  }
  if (!z.isSet) z = {true, -100000.0, 1e-9, 0.001};
  if (!m.isSet) m = {true, -100000.0, 1e-9, 0.001};
}

// Replaces the XY grid even when one is set, whereas Z and M grids that are already set stay. An
// empty extent falls back to the defaults, which keep a set XY grid too.
void SpatialReference::SetPrecisionForExtent(const WKSEnvelope& extent) {
  if (extent.IsEmpty()) return SetDefaultPrecisions();
  // An origin one extent below the data leaves room to grow on every side.
  const double size = std::max({extent.Width(), extent.Height(), 1.0});
  // X and Y share one origin, so the smaller minimum and, for the reach, the larger maximum count.
  // Coordinates from 0 to 10,000,000 on both axes give size 1e7, origin -1e7 and reach 3e7. At
  // 1e-9 that is 3e16 steps, above the limit of 2^52, so the resolution coarsens once to 1e-8, or
  // 3e15 steps.
  const double origin = std::floor(std::min(extent.xMin, extent.yMin) - size);
  const double reach = std::max(extent.xMax, extent.yMax) + size - origin;
  double resolution = 1e-9;
  while (reach / resolution > 4503599627370496.0) resolution *= 10;
  // The last value stays at least ten resolution steps wide, however coarse the grid becomes.
  xy = {true, origin, resolution, std::max(resolution * 10, IsGeographic() ? 8.983152841195215e-9 : 0.001)};
  if (!z.isSet) z = {true, -100000.0, 1e-9, 0.001};
  if (!m.isSet) m = {true, -100000.0, 1e-9, 0.001};
}

// Keeps the PROJ operation together with what Transform needs afterwards: the system to stamp on
// the result and the allowed curve deviation.
struct CoordinateTransform::State {
  PJ* operation = nullptr;
  SpatialReference target;
  double maxDeviation = 0.0;
  ~State() { proj_destroy(operation); }
};

CoordinateTransform::CoordinateTransform(const SpatialReference& from, const SpatialReference& to, double maxDeviation)
    : state_(std::make_unique<State>()) {
  // Must come first: an unknown system has no definition, and the next call dereferences both.
  if (from.IsUnknown() || to.IsUnknown())
    throw GeometryError("Cannot project between an unknown coordinate system and \"" +
                        (from.IsUnknown() ? to : from).Name() + "\"");
  PJ* raw = proj_create_crs_to_crs_from_pj(nullptr, from.definition_->crs, to.definition_->crs, nullptr, nullptr);
  if (!raw)
    throw GeometryError("No transformation from \"" + from.Name() + "\" to \"" + to.Name() + "\": " + ProjError());
  // X is easting or longitude on both sides, whatever axis order the authority declares.
  PJ* normalised = proj_normalize_for_visualization(nullptr, raw);
  // Normalising returns a new object, so the raw operation is released whether or not that
  // succeeded.
  proj_destroy(raw);
  if (!normalised) throw GeometryError("No transformation from \"" + from.Name() + "\" to \"" + to.Name() + "\"");
  state_->operation = normalised;
  state_->target = to;
  state_->maxDeviation = maxDeviation;
}

CoordinateTransform::~CoordinateTransform() = default;
CoordinateTransform::CoordinateTransform(CoordinateTransform&&) noexcept = default;
CoordinateTransform& CoordinateTransform::operator=(CoordinateTransform&&) noexcept = default;

// On failure x, y and z are left as they were. A NaN z goes in as 0, because NaN would spoil the
// result, and stays NaN afterwards.
bool CoordinateTransform::TransformPoint(double& x, double& y, double& z) const {
  const bool hasZ = !std::isnan(z);
  PJ_COORD c = proj_coord(x, y, hasZ ? z : 0.0, 0.0);
  // PROJ keeps an operation's error until it is reset; without this, one failed point would make
  // later ones look failed.
  proj_errno_reset(state_->operation);
  c = proj_trans(state_->operation, PJ_FWD, c);
  if (proj_errno(state_->operation) != 0 || !std::isfinite(c.xyz.x) || !std::isfinite(c.xyz.y)) return false;
  x = c.xyz.x;
  y = c.xyz.y;
  if (hasZ) z = c.xyz.z;
  return true;
}

void CoordinateTransform::Transform(Geometry& geometry) const {
  auto move = [&](Point& p) {
    // The message can quote the original coordinates because a failed transform does not alter
    // them. M is not passed along, so it keeps its value.
    if (!TransformPoint(p.x, p.y, p.z))
      throw GeometryError("Cannot project the point (" + FormatShortest(p.x) + ", " + FormatShortest(p.y) + ")");
  };
  for (Point& p : geometry.MutablePoints()) move(p);
  double deviation = state_->maxDeviation;
  if (deviation <= 0) {
    const WKSEnvelope box = geometry.Envelope();
    // Without a given deviation, a millionth of the box diagonal is used: 3000 by 4000 units has a
    // diagonal of 5000 and gives 0.005. The floor keeps it positive for a box of no size.
    // Densifying happens before projection, so the deviation is in source units.
    deviation = std::max(std::hypot(box.Width(), box.Height()) * 1e-6, 1e-12);
  }
  for (Path& path : geometry.MutableParts()) {
    if (!path.HasCurves()) {
      for (Point& p : path.MutableVertices()) move(p);
      continue;
    }
    // Arcs are carried through three transformed points; other curves do not survive a projection and are
    // densified first.
    Path out;
    // A copy is moved, not the vertex itself, because the segments below still read the source
    // path in its old coordinates.
    Point start = path.Start();
    move(start);
    out.AddVertex(start);
    for (std::size_t i = 0; i < path.SegmentCount(); ++i) {
      const SegmentView s = path.Segment(i);
      if (s.kind == SegmentKind::CircularArc) {
        // The midpoint must be computed before projecting, while centre and end points are in the
        // same system.
        Point mid = ArcMidpoint(s);
        Point end = *s.to;
        move(mid);
        move(end);
        // The output's last vertex is the already projected start of this segment. When the three
        // projected points are collinear no circle exists, and a straight segment takes the arc's
        // place.
        if (auto arc = ArcThroughPoints(out.End().XY(), mid.XY(), end.XY())) {
          out.AddCircularArc(*arc, end);
        } else {
          out.AddVertex(end);
        }
        continue;
      }
      std::vector<Point> points;
      // The points exclude the segment's start, which the output already holds, and include its
      // end, so consecutive segments join without repeated vertices.
      DensifySegment(s, deviation, points);
      for (Point& p : points) {
        move(p);
        out.AddVertex(p);
      }
    }
    // Replaced only now, since the segment views point into the old path.
    path = std::move(out);
  }
  // Reached only after all points have been projected, because a failure throws before the
  // geometry is labelled with the target system.
  geometry.SetSpatialReference(state_->target);
}

}  // namespace mbx::host::geometry
