/*
 * Turns the header variables section into a map of named values and back, driven by one field
 * list, HeaderFields. That template runs with one of three archives that offer the same calls:
 * HeaderReader moves fields from the bits into the map, HeaderWriter puts the map's value or the
 * list's default into the bits, and HeaderNames touches no bits and only gathers defaults. Read
 * and Write set up the streams: before 2007 a single one holds everything inline, while from 2007
 * on plain data, texts and references are separate runs of bits behind a leading bit count.
 */
#include "kit/dwg/container/header_variables.h"

namespace mbx::kit::dwg {
namespace {

// Ignores the defaults and handle codes that the list passes, which serve the other archives, and
// files values under their names. Integers of every width become int64, so DIMTAD, an RC in R14
// and a BS later, comes back as the same kind of value from either.
class HeaderReader {
 public:
  HeaderReader(BitReader& r, BitReader& handles, std::map<std::string, HeaderValue>& values)
      : r_(r), h_(handles), v_(values) {}
  Version V() const { return r_.FileVersion(); }
  void B(const char* n, bool) { v_[n] = r_.B(); }
  void BS(const char* n, std::int64_t) { v_[n] = std::int64_t{r_.BS()}; }
  void BL(const char* n, std::int64_t) { v_[n] = std::int64_t{r_.BL()}; }
  void RC(const char* n, std::int64_t) { v_[n] = std::int64_t{r_.RC()}; }
  void BD(const char* n, double) { v_[n] = r_.BD(); }
  void T(const char* n, const char*) { v_[n] = r_.T(); }
  // Only the value is kept. The reference's code is dropped, and HeaderWriter takes it from the
  // list again. Read passes the same reader twice before 2007, so comparing addresses tells inline
  // references from separate ones.
  void H(const char* n, std::uint8_t) {
    // From 2007 on references lie in a stream of their own, all but the handle seed.
    const bool inDataStream = &h_ == &r_ || std::string_view(n) == "HANDSEED";
    const HandleRef ref = inDataStream ? r_.H() : h_.H();
    v_[n] = HandleValue{ref.value};
  }
  void P3(const char* n, Point3) { v_[n] = r_.ThreeBD(); }
  void P2(const char* n, Point2) { v_[n] = r_.TwoRD(); }
  void CMC(const char* n, std::int16_t) { v_[n] = r_.CMC(); }
  // Answers from the map, so it holds only after the list has passed CEPSNTYPE in the same run;
  // earlier, a value left by a previous Read could decide. At that point the get finds an int64,
  // since BS has just stored one.
  bool PlotStyleByHandle() const {
    const auto it = v_.find("CEPSNTYPE");
    return it != v_.end() && std::get<std::int64_t>(it->second) == 3;
  }
  // The days come first in the stream, and reading them in a statement of their own keeps that
  // order.
  void Time(const char* n) {
    const std::int64_t days = r_.BL();
    const std::int64_t ms = r_.BL();
    v_[std::string(n) + ".days"] = days;
    v_[std::string(n) + ".ms"] = ms;
  }

 private:
  BitReader& r_;
  BitReader& h_;
  std::map<std::string, HeaderValue>& v_;
};

// The mirror of HeaderReader. A name missing from the map does not shorten the output: its default
// is written instead, so even an empty map gives the full list of the version.
class HeaderWriter {
 public:
  HeaderWriter(BitWriter& w, BitWriter& h, const std::map<std::string, HeaderValue>& values)
      : w_(w), h_(h), v_(values) {}
  Version V() const { return w_.FileVersion(); }
  template <class T>
  const T* Get(const std::string& n) const {
    // A value of another alternative counts as missing. TEXTSIZE set as the int64 5 is not
    // converted to a double: BD finds nothing and writes the default 2.5.
    const auto it = v_.find(n);
    return it != v_.end() && std::holds_alternative<T>(it->second) ? &std::get<T>(it->second) : nullptr;
  }
  void B(const char* n, bool d) { w_.B(Or<bool>(n, d)); }
  // The casts keep the low bits only. For a BS, -2 goes out as 65534 and 70000 as 4464, so callers
  // must keep values within the field's width.
  void BS(const char* n, std::int64_t d) { w_.BS(static_cast<std::uint16_t>(Or<std::int64_t>(n, d))); }
  void BL(const char* n, std::int64_t d) { w_.BL(static_cast<std::uint32_t>(Or<std::int64_t>(n, d))); }
  void RC(const char* n, std::int64_t d) { w_.RC(static_cast<std::uint8_t>(Or<std::int64_t>(n, d))); }
  void BD(const char* n, double d) { w_.BD(Or<double>(n, d)); }
  void T(const char* n, const char* d) { w_.T(Or<std::string>(n, d)); }
  // The code comes from the list and the value from the map; an unset reference is written as 0
  // with its code. Before 2007 both writers are the same object, and the choice makes no
  // difference.
  void H(const char* n, std::uint8_t code) {
    // The handle seed stays with the data, also when references have a stream of their own.
    (std::string_view(n) == "HANDSEED" ? w_ : h_).H({code, Or<HandleValue>(n, {}).value});
  }
  void P3(const char* n, Point3 d) { w_.ThreeBD(Or<Point3>(n, d)); }
  void P2(const char* n, Point2 d) { w_.TwoRD(Or<Point2>(n, d)); }
  void CMC(const char* n, std::int16_t d) {
    Colour c;
    c.index = d;
    w_.CMC(Or<Colour>(n, c));
  }
  // Must agree with what BS writes for CEPSNTYPE, hence the same default of 0. Were the two to
  // differ, the reader would expect a CPSNID that is not there, or miss one that is.
  bool PlotStyleByHandle() const { return Or<std::int64_t>("CEPSNTYPE", 0) == 3; }
  void Time(const char* n) {
    w_.BL(static_cast<std::uint32_t>(Or<std::int64_t>(std::string(n) + ".days", 2460000)));
    w_.BL(static_cast<std::uint32_t>(Or<std::int64_t>(std::string(n) + ".ms", 0)));
  }

 private:
  template <class T>
  T Or(const std::string& n, T d) const {
    const T* found = Get<T>(n);
    return found != nullptr ? *found : d;
  }
  BitWriter& w_;
  BitWriter& h_;
  const std::map<std::string, HeaderValue>& v_;
};

// Collects the settings of a version's list, each with its default, which gives its type there. A date or a time
// comes as a double, the Julian day or the days it counts.
class HeaderNames {
 public:
  explicit HeaderNames(Version v) : v_(v) {}
  Version V() const { return v_; }
  void B(const char* n, bool d) { Add(n, d); }
  void BS(const char* n, std::int64_t d) { Add(n, d); }
  void BL(const char* n, std::int64_t d) { Add(n, d); }
  void RC(const char* n, std::int64_t d) { Add(n, d); }
  void BD(const char* n, double d) { Add(n, d); }
  void T(const char* n, const char* d) { Add(n, std::string(d)); }
  void H(const char* n, std::uint8_t) { Add(n, HandleValue{}); }
  void P3(const char* n, Point3 d) { Add(n, d); }
  void P2(const char* n, Point2 d) { Add(n, d); }
  void CMC(const char* n, std::int16_t d) {
    Colour c;
    c.index = d;
    Add(n, c);
  }
  // With no values to consult, the conditional CPSNID is left out of the collected settings.
  bool PlotStyleByHandle() const { return false; }
  void Time(const char* n) { Add(n, 0.0); }
  std::vector<std::pair<std::string, HeaderValue>> settings;

 private:
  // Filters only what Defaults and Settings return; reading and writing still handle the dropped
  // fields. LAYER_CONTROL goes, for example, while CLAYER, the drawing's own choice of a layer,
  // stays.
  void Add(std::string_view n, HeaderValue d) {
    if (n.starts_with("unknown.") || n.ends_with("_CONTROL") || n == "CurrentViewportEntityHeader" || n == "HANDSEED" ||
        n.starts_with("ACAD_") || n == "NAMED_OBJECTS" || n == "PAPER_SPACE" || n == "MODEL_SPACE" || n == "BYLAYER" ||
        n == "BYBLOCK" || n == "CONTINUOUS") {
      return;
    }
    settings.emplace_back(std::string(n), std::move(d));
  }
  Version v_;
};

// The codes that HeaderWriter puts before a reference's value.
constexpr std::uint8_t kHardPointer = 5, kHardOwner = 3;

// Every variable in file order, with the default a new drawing gets.
template <class A>
void HeaderFields(A& a) {
  // The flags add up: a 2007 file has r2000, r2004 and r2007 set. Only r14 excludes the others,
  // being the exact opposite of r2000, so a name listed under both occurs once per version. The
  // commas below are operators, not argument separators, so the calls on a line run from left to
  // right in file order.
  const Version v = a.V();
  const bool r14 = !AtLeast(v, Version::R2000);
  const bool r2000 = AtLeast(v, Version::R2000);
  const bool r2004 = AtLeast(v, Version::R2004);
  const bool r2007 = AtLeast(v, Version::R2007);
  // Fields without a known meaning still get names, so that what was read is written back. A name
  // must be unique within a version, because a second field of the same name would overwrite the
  // first in the map.
  a.BD("unknown.1", 412148564080.0), a.BD("unknown.2", 1.0), a.BD("unknown.3", 1.0), a.BD("unknown.4", 1.0);
  a.T("unknown.5", ""), a.T("unknown.6", ""), a.T("unknown.7", ""), a.T("unknown.8", "");
  a.BL("unknown.9", 24), a.BL("unknown.10", 0);
  if (r14) a.BS("unknown.11", 0);
  if (!r2004) a.H("CurrentViewportEntityHeader", kHardPointer);
  a.B("DIMASO", true), a.B("DIMSHO", true);
  if (r14) a.B("DIMSAV", false);
  a.B("PLINEGEN", false), a.B("ORTHOMODE", false), a.B("REGENMODE", true), a.B("FILLMODE", true);
  a.B("QTEXTMODE", false), a.B("PSLTSCALE", true), a.B("LIMCHECK", false);
  if (r14) a.B("BLIPMODE", false);
  if (r2004) a.B("unknown.12", false);
  a.B("USRTIMER", true), a.B("SKPOLY", false), a.B("ANGDIR", false), a.B("SPLFRAME", false);
  if (r14) a.B("ATTREQ", true), a.B("ATTDIA", false);
  a.B("MIRRTEXT", false), a.B("WORLDVIEW", true);
  if (r14) a.B("WIREFRAME", false);
  a.B("TILEMODE", true), a.B("PLIMCHECK", false), a.B("VISRETAIN", true);
  if (r14) a.B("DELOBJ", true);
  a.B("DISPSILH", false), a.B("PELLIPSE", false), a.BS("PROXYGRAPHICS", 1);
  if (r14) a.BS("DRAGMODE", 2);
  a.BS("TREEDEPTH", 3020), a.BS("LUNITS", 2), a.BS("LUPREC", 4), a.BS("AUNITS", 0), a.BS("AUPREC", 0);
  if (r14) a.BS("OSMODE", 37);
  a.BS("ATTMODE", 1);
  if (r14) a.BS("COORDS", 1);
  a.BS("PDMODE", 0);
  if (r14) a.BS("PICKSTYLE", 1);
  if (r2004) a.BL("unknown.13", 0), a.BL("unknown.14", 0), a.BL("unknown.15", 0);
  a.BS("USERI1", 0), a.BS("USERI2", 0), a.BS("USERI3", 0), a.BS("USERI4", 0), a.BS("USERI5", 0);
  a.BS("SPLINESEGS", 8), a.BS("SURFU", 6), a.BS("SURFV", 6), a.BS("SURFTYPE", 6), a.BS("SURFTAB1", 6);
  a.BS("SURFTAB2", 6), a.BS("SPLINETYPE", 6), a.BS("SHADEDGE", 3), a.BS("SHADEDIF", 70), a.BS("UNITMODE", 0);
  a.BS("MAXACTVP", 64), a.BS("ISOLINES", 4), a.BS("CMLJUST", 0), a.BS("TEXTQLTY", 50);
  a.BD("LTSCALE", 1), a.BD("TEXTSIZE", 2.5), a.BD("TRACEWID", 1), a.BD("SKETCHINC", 1), a.BD("FILLETRAD", 0);
  a.BD("THICKNESS", 0), a.BD("ANGBASE", 0), a.BD("PDSIZE", 0), a.BD("PLINEWID", 0);
  a.BD("USERR1", 0), a.BD("USERR2", 0), a.BD("USERR3", 0), a.BD("USERR4", 0), a.BD("USERR5", 0);
  a.BD("CHAMFERA", 0), a.BD("CHAMFERB", 0), a.BD("CHAMFERC", 0), a.BD("CHAMFERD", 0), a.BD("FACETRES", 0.5);
  a.BD("CMLSCALE", 1), a.BD("CELTSCALE", 1);
  a.T("MENU", "acad");
  a.Time("TDCREATE"), a.Time("TDUPDATE");
  if (r2004) a.BL("unknown.16", 0), a.BL("unknown.17", 0), a.BL("unknown.18", 0);
  a.Time("TDINDWG"), a.Time("TDUSRTIMER");
  a.CMC("CECOLOR", 256);
  // From 2007 on, references other than HANDSEED move only the handle stream. Their order among
  // themselves still counts, but not their place between the data fields.
  a.H("HANDSEED", 0), a.H("CLAYER", kHardPointer), a.H("TEXTSTYLE", kHardPointer), a.H("CELTYPE", kHardPointer);
  if (r2007) a.H("CMATERIAL", kHardPointer);
  a.H("DIMSTYLE", kHardPointer), a.H("CMLSTYLE", kHardPointer);
  if (r2000) a.BD("PSVPSCALE", 0);
  // The first pass gives the paper space names, such as PINSBASE, and the second the model space
  // ones, such as INSBASE.
  for (const char* space : {"P", ""}) {
    const std::string s = space;
    // The default minimum lies above the default maximum, which makes the extents an empty box:
    // the first point merged in by minimum and maximum replaces both corners.
    a.P3((s + "INSBASE").c_str(), {}), a.P3((s + "EXTMIN").c_str(), {1e20, 1e20, 1e20});
    a.P3((s + "EXTMAX").c_str(), {-1e20, -1e20, -1e20});
    a.P2((s + "LIMMIN").c_str(), {}), a.P2((s + "LIMMAX").c_str(), {420, 297});
    a.BD((s + "ELEVATION").c_str(), 0), a.P3((s + "UCSORG").c_str(), {}), a.P3((s + "UCSXDIR").c_str(), {1, 0, 0});
    a.P3((s + "UCSYDIR").c_str(), {0, 1, 0}), a.H((s + "UCSNAME").c_str(), kHardPointer);
    if (r2000) {
      a.H((s + "UCSORTHOREF").c_str(), kHardPointer), a.BS((s + "UCSORTHOVIEW").c_str(), 0);
      a.H((s + "UCSBASE").c_str(), kHardPointer);
      for (const char* side : {"TOP", "BOTTOM", "LEFT", "RIGHT", "FRONT", "BACK"}) {
        a.P3((s + "UCSORG" + side).c_str(), {});
      }
    }
  }
  if (r2000) a.T("DIMPOST", ""), a.T("DIMAPOST", "");
  if (r14) {
    a.B("DIMTOL", false), a.B("DIMLIM", false), a.B("DIMTIH", false), a.B("DIMTOH", false), a.B("DIMSE1", false);
    a.B("DIMSE2", false), a.B("DIMALT", false), a.B("DIMTOFL", false), a.B("DIMSAH", false), a.B("DIMTIX", false);
    a.B("DIMSOXD", false), a.RC("DIMALTD", 2), a.RC("DIMZIN", 8), a.B("DIMSD1", false), a.B("DIMSD2", false);
    a.RC("DIMTOLJ", 1), a.RC("DIMJUST", 0), a.RC("DIMFIT", 3), a.B("DIMUPT", false), a.RC("DIMTZIN", 0);
    a.RC("DIMALTZ", 0), a.RC("DIMALTTZ", 0), a.RC("DIMTAD", 1), a.BS("DIMUNIT", 2), a.BS("DIMAUNIT", 0);
    a.BS("DIMDEC", 4), a.BS("DIMTDEC", 4), a.BS("DIMALTU", 2), a.BS("DIMALTTD", 2), a.H("DIMTXSTY", kHardPointer);
  }
  a.BD("DIMSCALE", 1), a.BD("DIMASZ", 2.5), a.BD("DIMEXO", 0.625), a.BD("DIMDLI", 3.75), a.BD("DIMEXE", 1.25);
  a.BD("DIMRND", 0), a.BD("DIMDLE", 0), a.BD("DIMTP", 0), a.BD("DIMTM", 0);
  if (r2007) a.BD("DIMFXL", 1), a.BD("DIMJOGANG", 0.7853981633974483), a.BS("DIMTFILL", 0), a.CMC("DIMTFILLCLR", 0);
  if (r2000) {
    // The same names as in the R14 block, but in other places and partly of other widths, so the
    // two blocks cannot be merged.
    a.B("DIMTOL", false), a.B("DIMLIM", false), a.B("DIMTIH", false), a.B("DIMTOH", false), a.B("DIMSE1", false);
    a.B("DIMSE2", false), a.BS("DIMTAD", 1), a.BS("DIMZIN", 8), a.BS("DIMAZIN", 0);
  }
  if (r2007) a.BS("DIMARCSYM", 0);
  a.BD("DIMTXT", 2.5), a.BD("DIMCEN", 2.5), a.BD("DIMTSZ", 0), a.BD("DIMALTF", 25.4), a.BD("DIMLFAC", 1);
  a.BD("DIMTVP", 0), a.BD("DIMTFAC", 1), a.BD("DIMGAP", 0.625);
  if (r14) {
    // Arrow blocks are names here but references from 2000 on. A text read from R14 does not match
    // the HandleValue wanted by a later version, which then gets a 0 reference unless SetHandle
    // supplies one.
    a.T("DIMPOST", ""), a.T("DIMAPOST", ""), a.T("DIMBLK", ""), a.T("DIMBLK1", ""), a.T("DIMBLK2", "");
  }
  if (r2000) {
    a.BD("DIMALTRND", 0), a.B("DIMALT", false), a.BS("DIMALTD", 2), a.B("DIMTOFL", true), a.B("DIMSAH", false);
    a.B("DIMTIX", false), a.B("DIMSOXD", false);
  }
  a.CMC("DIMCLRD", 0), a.CMC("DIMCLRE", 0), a.CMC("DIMCLRT", 0);
  if (r2000) {
    a.BS("DIMADEC", 0), a.BS("DIMDEC", 2), a.BS("DIMTDEC", 2), a.BS("DIMALTU", 2), a.BS("DIMALTTD", 2);
    // DIMDSEP holds a character code, so the comma is stored as the number 44.
    a.BS("DIMAUNIT", 0), a.BS("DIMFRAC", 0), a.BS("DIMLUNIT", 2), a.BS("DIMDSEP", ','), a.BS("DIMTMOVE", 0);
    a.BS("DIMJUST", 0), a.B("DIMSD1", false), a.B("DIMSD2", false), a.BS("DIMTOLJ", 0), a.BS("DIMTZIN", 8);
    a.BS("DIMALTZ", 0), a.BS("DIMALTTZ", 0), a.B("DIMUPT", false), a.BS("DIMATFIT", 3);
  }
  if (r2007) a.B("DIMFXLON", false);
  if (r2000) {
    a.H("DIMTXSTY", kHardPointer), a.H("DIMLDRBLK", kHardPointer), a.H("DIMBLK", kHardPointer);
    a.H("DIMBLK1", kHardPointer), a.H("DIMBLK2", kHardPointer);
  }
  if (r2007) a.H("DIMLTYPE", kHardPointer), a.H("DIMLTEX1", kHardPointer), a.H("DIMLTEX2", kHardPointer);
  // The negative default passes through the cast to 16 bits and is written as 65534.
  if (r2000) a.BS("DIMLWD", static_cast<std::int64_t>(-2)), a.BS("DIMLWE", static_cast<std::int64_t>(-2));
  for (const char* control : {"BLOCK_CONTROL", "LAYER_CONTROL", "STYLE_CONTROL", "LTYPE_CONTROL", "VIEW_CONTROL",
                              "UCS_CONTROL", "VPORT_CONTROL", "APPID_CONTROL", "DIMSTYLE_CONTROL"}) {
    a.H(control, kHardOwner);
  }
  if (!r2004) a.H("VP_ENT_HDR_CONTROL", kHardOwner);
  a.H("ACAD_GROUP", kHardPointer), a.H("ACAD_MLINESTYLE", kHardPointer), a.H("NAMED_OBJECTS", kHardOwner);
  if (r2000) {
    a.BS("TSTACKALIGN", 1), a.BS("TSTACKSIZE", 70), a.T("HYPERLINKBASE", ""), a.T("STYLESHEET", "");
    a.H("ACAD_LAYOUT", kHardPointer), a.H("ACAD_PLOTSETTINGS", kHardPointer), a.H("ACAD_PLOTSTYLENAME", kHardPointer);
  }
  if (r2004) a.H("ACAD_MATERIAL", kHardPointer), a.H("ACAD_COLOR", kHardPointer);
  if (r2007) a.H("ACAD_VISUALSTYLE", kHardPointer);
  if (r2000) {
    a.BL("FLAGS", 0x2A1D), a.BS("INSUNITS", 0), a.BS("CEPSNTYPE", 0);
    // The one field whose presence depends on another's value. CEPSNTYPE has to be handled first,
    // since the archives look it up by name.
    if (a.PlotStyleByHandle()) a.H("CPSNID", kHardPointer);
    a.T("FINGERPRINTGUID", "{00000000-0000-0000-0000-000000000000}");
    a.T("VERSIONGUID", "{00000000-0000-0000-0000-000000000000}");
  }
  if (r2004) {
    a.RC("SORTENTS", 127), a.RC("INDEXCTL", 0), a.RC("HIDETEXT", 1), a.RC("XCLIPFRAME", 0), a.RC("DIMASSOC", 2);
    a.RC("HALOGAP", 0), a.BS("OBSCOLOR", 257), a.BS("INTERSECTIONCOLOR", 257), a.RC("OBSLTYPE", 0);
    a.RC("INTERSECTIONDISPLAY", 0), a.T("PROJECTNAME", "");
  }
  a.H("PAPER_SPACE", kHardPointer), a.H("MODEL_SPACE", kHardPointer), a.H("BYLAYER", kHardPointer);
  a.H("BYBLOCK", kHardPointer), a.H("CONTINUOUS", kHardPointer);
  if (r2007) {
    a.B("CAMERADISPLAY", false), a.BL("unknown.19", 0), a.BL("unknown.20", 0), a.BD("unknown.21", 0);
    a.BD("STEPSPERSEC", 2), a.BD("STEPSIZE", 6), a.BD("3DDWFPREC", 2), a.BD("LENSLENGTH", 50);
    a.BD("CAMERAHEIGHT", 0), a.RC("SOLIDHIST", 0), a.RC("SHOWHIST", 1), a.BD("PSOLWIDTH", 0.25);
    a.BD("PSOLHEIGHT", 4), a.BD("LOFTANG1", 1.5707963267948966), a.BD("LOFTANG2", 1.5707963267948966);
    a.BD("LOFTMAG1", 0), a.BD("LOFTMAG2", 0), a.BS("LOFTPARAM", 7), a.RC("LOFTNORMALS", 1), a.BD("LATITUDE", 37.795);
    // Written through the 32-bit cast, -8000 becomes 4294959296.
    a.BD("LONGITUDE", -122.394), a.BD("NORTHDIRECTION", 0), a.BL("TIMEZONE", -8000), a.RC("LIGHTGLYPHDISPLAY", 1);
    a.RC("TILEMODELIGHTSYNCH", 1), a.RC("DWFFRAME", 2), a.RC("DGNFRAME", 0), a.B("unknown.22", false);
    a.CMC("INTERFERECOLOR", 1), a.H("INTERFEREOBJVS", kHardPointer), a.H("INTERFEREVPVS", kHardPointer);
    a.H("DRAGVS", kHardPointer), a.RC("CSHADOW", 0), a.BD("SHADOWPLANELOCATION", 0);
  }
  // These count towards the check on the bits left. A BS takes at least two bits, so leaving out
  // the four would leave at least eight unread, over the limit of seven.
  if (!r2007) a.BS("unknown.24", 0), a.BS("unknown.25", 0), a.BS("unknown.26", 0), a.BS("unknown.27", 0);
}

}  // namespace

std::vector<std::pair<std::string, HeaderValue>> HeaderVariables::Defaults(Version version) {
  HeaderNames names(version);
  HeaderFields(names);
  // A member of a local is not moved on return by itself; without the move the whole vector would
  // be copied.
  return std::move(names.settings);
}

std::vector<std::string> HeaderVariables::Settings(Version version) {
  std::vector<std::string> names;
  // The temporary vector lives as long as the loop, so its names can be moved out.
  for (auto& [name, value] : Defaults(version)) names.push_back(std::move(name));
  return names;
}

// The map is not cleared first: values under names that this version's list lacks stay as they
// were, and the others are overwritten.
std::uint64_t HeaderVariables::Read(std::span<const std::uint8_t> data, Version version, int codePage,
                                    std::uint64_t baseOffset) {
  BitReader r(data, version, baseOffset);
  r.SetCodePage(codePage);
  if (!AtLeast(version, Version::R2007)) {
    // Passing one reader for both roles makes H take references inline.
    HeaderReader archive(r, r, values_);
    HeaderFields(archive);
    return r.BitsLeft();
  }
  // 2007: a bit count first, texts before it ends, references after it.
  const std::uint64_t end = r.RL();
  BitReader strings(data, version, baseOffset);
  BitReader handles(data, version, baseOffset);
  // A count beyond the data is cut to the data's length in bits, so a damaged one cannot set the
  // limit past the end.
  strings.SetLimit(std::min<std::uint64_t>(end, std::uint64_t{data.size()} * 8));
  const std::uint64_t textStart = LocateStrings(strings, strings.BitLimit());
  strings.SeekBit(textStart);
  // Uses the limit and not the raw count, so the references start where the cut count ends.
  handles.SeekBit(strings.BitLimit());
  // Ends the data fields where the text area starts. The result of BitsLeft below therefore
  // measures the data fields alone, not the texts or references.
  r.SetLimit(textStart);
  r.SetStringStream(&strings);
  HeaderReader archive(r, handles, values_);
  HeaderFields(archive);
  return r.BitsLeft();
}

// Works on a const map: defaults go into the output but are not added to the values.
std::vector<std::uint8_t> HeaderVariables::Write(Version version, int codePage) const {
  BitWriter w(version);
  w.SetCodePage(codePage);
  if (!AtLeast(version, Version::R2007)) {
    HeaderWriter archive(w, w, values_);
    HeaderFields(archive);
    return w.Release();
  }
  // 2007: the bit count that ends data and texts, counted from its own start, then the references.
  BitWriter data(version), strings(version), handles(version);
  data.SetCodePage(codePage);
  data.SetStringStream(&strings);
  // Three streams fill side by side in one run of the list, because the lengths of data and texts
  // are not known until it ends.
  HeaderWriter archive(data, handles, values_);
  HeaderFields(archive);
  // Holds the place of the count, which is patched once its value is known.
  w.RL(0);
  // Copies by bit position and not by whole bytes, so no padding gets between the count, the
  // fields and what follows.
  w.CopyBits(data.Bytes(), 0, data.BitPosition());
  w.AppendStrings(strings);
  // Taken after the texts and before the references, so that it marks the border between them.
  // Patched any later, it would take in reference bits, and Read would look for the texts and
  // references in the wrong place.
  w.PatchRL(0, static_cast<std::uint32_t>(w.BitPosition()));
  w.CopyBits(handles.Bytes(), 0, handles.BitPosition());
  return w.Release();
}

}  // namespace mbx::kit::dwg
