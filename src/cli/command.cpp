/*
 * Turns the words of a command line into one tool run and an exit code. RunCommand only adds a
 * catch around RunChecked, which finds the tool, lets SplitOptions group the words, matches each
 * option to a parameter and applies the environment before the first validation. Values then go in
 * by parameter order with a validation after each, and the tool executes only if no parameter is
 * left with an error. The help printers read the same parameter array and the same environment
 * table as the run. Problems in what was typed give Usage, as opposed to Failed for a tool that
 * could not be made or run.
 */
#include "cli/command.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "base/number_text.h"
#include "base/utf8.h"
#include "cli/tool_names.h"
#include "host/framework/environment.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"
#include "host/framework/value_text.h"
#include "host/geodata/geodata_error.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::cli {

using host::framework::DataTypeKind;
using host::framework::EnvironmentManager;
using host::framework::GPMessage;
using host::framework::GPMessages;
using host::framework::MessageSeverity;
using host::framework::MessageType;
using host::framework::OptionName;
using host::framework::Parameter;
using host::framework::ParameterArray;
using host::framework::ParameterKind;

namespace {

constexpr std::string_view kProgram = "mondrabex";

// `option` is the name without its dashes and `setting` the key that the environment stores it
// under. `words` serves both the help and the "expects" error of ApplyEnvironment; it is empty for
// a switch that needs no value.
struct EnvironmentOption {
  std::string_view option;
  std::string_view setting;
  std::string_view words;
  std::string_view help;
};

// The order here is the order in the help. ApplyEnvironment picks its checks by comparing against
// these option names as literals, so a name changed only here would lose its check and be stored
// as typed.
constexpr std::array<EnvironmentOption, 8> kEnvironmentOptions{{
    {"overwrite", host::framework::env::kOverwriteOutput, "", "replace outputs that exist"},
    {"extent", host::framework::env::kExtent, "XMIN,YMIN,XMAX,YMAX", "only features within this rectangle"},
    {"output-crs", host::framework::env::kOutputCoordinateSystem, "CRS",
     "coordinate system of the outputs (EPSG:CODE, WKT or a PROJ string)"},
    {"xy-tolerance", host::framework::env::kXYTolerance, "NUMBER", "XY tolerance of the outputs"},
    {"output-z", host::framework::env::kOutputZFlag, "Enabled|Disabled|Same_As_Input", "Z values in the outputs"},
    {"output-m", host::framework::env::kOutputMFlag, "Enabled|Disabled|Same_As_Input", "M values in the outputs"},
    {"workspace", host::framework::env::kWorkspace, "PATH", "where default outputs go"},
    {"scratch-workspace", host::framework::env::kScratchWorkspace, "PATH", "where intermediate data goes"},
}};

// Matches the exact spelling, case included. The pointer goes into the constant table, so it stays
// valid for the whole process; null means that the name is not an environment option.
const EnvironmentOption* FindEnvironmentOption(std::string_view name) {
  for (const auto& option : kEnvironmentOptions) {
    if (option.option == name) return &option;
  }
  return nullptr;
}

/// What a user types for a value of this parameter, for the help.
std::string ValueWords(const Parameter& parameter) {
  // The first matching test wins, so the order matters: the particular dataset kinds stand before
  // the general IsDataset, which would otherwise answer PATH for them.
  const auto& type = parameter.dataType;
  std::string words;
  // A domain keyword joins the two plain values: with a keyword KEEP the help reads
  // "true|false|KEEP". PrintToolHelp relies on this and does not list a boolean's keywords again.
  if (type.Accepts(DataTypeKind::Boolean)) {
    words = "true|false";
    for (const auto& keyword : host::framework::DomainKeywords(parameter.domain)) words += "|" + keyword;
    return words;
  }
  // These forms return at once and so skip the "..." that a multivalue type gets at the end; the
  // one for rows carries its own.
  if (type.Accepts(DataTypeKind::Rows)) return "FIELD=VALUE...";
  if (type.Accepts(DataTypeKind::FieldMapping)) return "JSON|@FILE";
  if (type.Accepts(DataTypeKind::SpatialReference)) return "CRS";
  if (type.Accepts(DataTypeKind::CellSize)) return "NUMBER|RASTER";
  if (type.Accepts(DataTypeKind::LinearDistance)) return "DISTANCE";
  if (type.Accepts(DataTypeKind::CoverageFeatureClass)) {
    words = "DATASET[|type=KEYWORD]";
  } else if (type.Accepts(DataTypeKind::FeatureLayer) || type.Accepts(DataTypeKind::TableView)) {
    words = "DATASET[|where=EXPR]";
  } else if (type.Accepts(DataTypeKind::File)) {
    words = "FILE";
  } else if (type.Accepts(DataTypeKind::Folder)) {
    words = "FOLDER";
  } else if (type.IsDataset()) {
    words = "PATH";
  } else if (type.Accepts(DataTypeKind::Long)) {
    words = "INTEGER";
  } else if (type.Accepts(DataTypeKind::Double)) {
    words = "NUMBER";
  } else if (type.Accepts(DataTypeKind::SqlExpression)) {
    words = "EXPRESSION";
  } else if (type.Accepts(DataTypeKind::Field)) {
    words = "FIELD";
  } else if (!host::framework::DomainKeywords(parameter.domain).empty()) {
    // Reached only when no type above matched, so a field or a number with a keyword domain still
    // shows its type here, not KEYWORD.
    words = "KEYWORD";
  } else {
    words = "TEXT";
  }
  return type.multiValue ? words + "..." : words;
}

std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  // The separator goes in only once there is text before it, so {"a", "b"} with ", " gives "a, b",
  // an empty list gives "", and a leading empty item adds no separator.
  for (const auto& item : items) text += (text.empty() ? "" : std::string(separator)) + item;
  return text;
}

/// What the help says of a value's form where the words alone do not tell it.
std::string FormNote(const Parameter& parameter) {
  const auto& type = parameter.dataType;
  if (type.Accepts(DataTypeKind::SpatialReference)) return "EPSG:CODE, WKT or a PROJ string";
  if (type.Accepts(DataTypeKind::CellSize)) return "0 works one out from the extent; a raster lends its cell size";
  if (type.Accepts(DataTypeKind::LinearDistance)) {
    return "a number in the units of the coordinate system, or a number and a unit such as \"1 Centimeters\"";
  }
  if (type.Accepts(DataTypeKind::FieldMapping)) {
    return R"(JSON such as [{"name": "LABEL", "inputs": ["NAME"]}], or @ and a file holding it)";
  }
  if (type.Accepts(DataTypeKind::CoverageFeatureClass)) {
    return "type is one of POINT, LABEL, ARC, ROUTE, POLYGON, REGION, NODE, TIC, ANNO, SECTION, LINK; "
           "left out, the geometry picks it";
  }
  return {};
}

// Derived parameters do not count, since the user cannot type a value for them; a tool whose only
// dataset is derived gets no list of dataset forms.
bool TakesDatasets(const ParameterArray& parameters) {
  return std::any_of(parameters.begin(), parameters.end(), [](const Parameter& parameter) {
    return parameter.kind != ParameterKind::Derived && parameter.dataType.IsDataset();
  });
}

void PrintDatasetForms(std::ostream& out) {
  out << "\nDatasets:\n"
         "  city.gpkg/roads, city.gpkg/dataset/roads  a class in a GeoPackage, also inside a feature dataset\n"
         "  city.gdb/roads                            a class in a folder geodatabase\n"
         "  out/roads.shp, out/codes.dbf              a shapefile or a table in a folder\n"
         "  roads.geojson                             any other source GDAL reads, as an input\n"
         "  land.tif, land.img                        a raster\n"
         "  parcels, parcels/arc                      a coverage and one of its classes\n"
         "  plan.dxf/Annotation                       the texts of a drawing\n"
         "  An output database that does not exist yet is created.\n";
}

/// The command's next step for a problem whose code it knows, in its own options; "" for any other.
std::string NextStep(std::int32_t code, const ParameterArray& parameters, const EnvironmentManager& environment) {
  // With overwriting already on, the advice would be pointless, so nothing is added then. The
  // texts begin with "; " because the callers append them directly to the problem's own message.
  if (code != static_cast<std::int32_t>(host::geodata::kOutputExists) || environment.OverwriteOutputs()) return {};
  const bool appends = std::any_of(parameters.begin(), parameters.end(), [](const Parameter& parameter) {
    return OptionName(parameter.name) == "append-to-existing";
  });
  // A tool that has an append option is recognized by that option's name alone, whatever its
  // current value.
  return appends ? "; give --overwrite to replace it, or --append-to-existing true to add to it"
                 : "; give --overwrite to replace it";
}

void PrintToolList(const ToolProvider& tools, std::ostream& out) {
  out << "Usage: " << kProgram << " TOOL --option VALUE...\n"
      << "       " << kProgram << " TOOL --help\n\nTools:\n";
  auto names = tools.RegisteredNames();
  // Sorted by the command name, which stands first on each printed line, not by the registered
  // name, whose order can differ.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CommandName(a) < CommandName(b); });
  for (const auto& registered : names) {
    std::string problem;
    // Each tool is created just for its line. One that cannot be made keeps its place in the list,
    // with the reason standing where its summary would be.
    const auto tool = tools.Create(registered, problem);
    const std::string command(CommandName(registered));
    const std::string_view summary = ToolSummary(registered);
    // Pads the name to 28 columns: a name of 10 characters gets 18 spaces, and one of 28 or more
    // gets a single space so that it does not run into the summary.
    out << "  " << command << std::string(command.size() < 28 ? 28 - command.size() : 1, ' ')
        << (!tool             ? problem
            : summary.empty() ? tool->DisplayName()
                              : std::string(summary))
        << " (" << registered << ")\n";
  }
  out << "\nOptions:\n  --help      this list\n  --version   the version\n";
}

// Expects the parameters as the tool first describes them, before any value from the user is set;
// otherwise a typed value would be printed as a default.
void PrintToolHelp(std::string_view command, host::framework::IGPFunction& tool, const ParameterArray& parameters,
                   std::ostream& out) {
  out << "Usage: " << kProgram << " " << command << " --option VALUE...\n\n"
      << tool.DisplayName() << " (" << tool.Name() << ")";
  const std::string_view summary = ToolSummary(tool.Name());
  if (!summary.empty()) out << ": " << summary;
  out << "\n\nOptions:\n";
  for (const auto& parameter : parameters) {
    if (parameter.kind == ParameterKind::Derived) continue;
    // The left column is 44 wide after an indent of two. A form of 20 characters gets 24 spaces;
    // one of 44 or more is followed by a new line with 46 spaces, which puts the label in the same
    // column as the others.
    const std::string left = "--" + OptionName(parameter.name) + " " + ValueWords(parameter);
    // "required" only where a value must be given: a default, or one that the tool proposes, may be left to it.
    const bool mustBeGiven = parameter.kind == ParameterKind::Required && parameter.value.IsEmpty() &&
                             !ProposedWhenLeftOut(tool.Name(), parameter.name);
    std::vector<std::string> notes{mustBeGiven ? "required" : "optional"};
    if (!parameter.value.IsEmpty()) notes.push_back("default " + parameter.value.AsText());
    // Where the keywords go depends on the type: for rows they limit the VALUE part, for a field
    // they join the dependency note below, and for a boolean ValueWords has already shown them.
    const auto keywords = host::framework::DomainKeywords(parameter.domain);
    const bool field = parameter.dataType.Accepts(DataTypeKind::Field);
    if (!keywords.empty() && parameter.dataType.Accepts(DataTypeKind::Rows)) {
      notes.push_back("each VALUE one of " + Join(keywords, ", "));
    } else if (!keywords.empty() && !field && !parameter.dataType.Accepts(DataTypeKind::Boolean)) {
      notes.push_back("one of " + Join(keywords, ", "));
    }
    if (!parameter.dependencies.empty()) {
      // Only the first dependency is named. A field that also takes the keywords A and B reads "a
      // field of --X, or A, B", while a parameter that is not a field reads "of --X".
      notes.push_back((field ? "a field of --" : "of --") + OptionName(parameter.dependencies.front()) +
                      (field && !keywords.empty() ? ", or " + Join(keywords, ", ") : ""));
    }
    if (std::string form = FormNote(parameter); !form.empty()) notes.push_back(std::move(form));
    if (const std::string_view note = ParameterNote(tool.Name(), parameter.name); !note.empty()) {
      notes.emplace_back(note);
    }
    // A form too long for its column (a boolean's keywords) stands on a line of its own, its label below it.
    out << "  " << left << (left.size() < 44 ? std::string(44 - left.size(), ' ') : "\n" + std::string(46, ' '))
        << parameter.displayName << " (" << Join(notes, "; ") << ")\n";
  }
  // Derived parameters were skipped above because no option sets them, yet the user should know
  // that the tool yields them, so they are named here by their labels.
  std::vector<std::string> derived;
  for (const auto& parameter : parameters) {
    if (parameter.kind == ParameterKind::Derived) derived.push_back(parameter.displayName);
  }
  if (!derived.empty()) out << "\nAlso an output: " << Join(derived, ", ") << " (worked out, not an option)\n";
  if (TakesDatasets(parameters)) PrintDatasetForms(out);
  // Only the settings that the tool reads: the others are accepted, so that a script may give them to every tool,
  // but would change nothing here.
  out << "\nEnvironment:\n";
  const auto settings = tool.EnvironmentSettings();
  for (const auto& option : kEnvironmentOptions) {
    // Matched by the setting's key, which is what the tool declares, not by the option name that
    // the user types.
    if (std::find(settings.begin(), settings.end(), option.setting) == settings.end()) continue;
    const std::string left =
        "--" + std::string(option.option) + (option.words.empty() ? "" : " ") + std::string(option.words);
    out << "  " << left << std::string(left.size() < 44 ? 44 - left.size() : 1, ' ') << option.help << "\n";
  }
  // Two for the indent, 7 for the option and 37 spaces make 46, the column where the other
  // descriptions start. --quiet is written out by hand because it is no environment setting and
  // has no row in the table.
  out << "  --quiet" << std::string(37, ' ') << "only warnings and errors\n";
}

/// The environment options into settings; the first bad one as a usage error.
bool ApplyEnvironment(const std::vector<GivenOption>& given, EnvironmentManager& environment, std::string& problem) {
  // Goes over all given options and passes by those that belong to the tool. Only names are
  // compared, not the dashes: RunChecked has already refused a spelling such as "-extent" before
  // it calls this. An environment option given twice is not an error; both are applied in turn.
  for (const auto& option : given) {
    const auto* known = FindEnvironmentOption(option.name);
    if (!known) continue;
    // Joining the words lets a value with spaces go without quotes: `--output-z same as input`
    // arrives as three words and is compared as one text.
    const std::string text = Join(option.words, " ");
    if (known->option == "overwrite") {
      // No word at all means true, and so does "--overwrite=", whose single word is empty. A
      // second word is refused even if the first is valid, as it is probably a stray value.
      if (option.words.size() > 1 || (!text.empty() && !EqualsNoCase(text, "true") && !EqualsNoCase(text, "false"))) {
        problem = "--overwrite takes no value, or true or false, not \"" + text + "\"";
        return false;
      }
      environment.SetOverwriteOutputs(text.empty() || EqualsNoCase(text, "true"));
      continue;
    }
    // Every environment option but overwrite needs a value, and overwrite has left the loop body
    // by now, so `words` is not empty in this message.
    if (text.empty()) {
      problem = "--" + std::string(known->option) + " expects " + std::string(known->words);
      return false;
    }
    // The parse is only a check; the text itself is what gets stored further down.
    if (known->option == "extent" && !host::framework::ParseExtent(text)) {
      problem = "--extent expects XMIN,YMIN,XMAX,YMAX with XMIN <= XMAX and YMIN <= YMAX, not \"" + text + "\"";
      return false;
    }
    if (known->option == "output-crs") {
      // Built only to see whether it throws, so a bad definition stops the command here, with the
      // cause in the message, instead of in the middle of a run. The object itself is dropped.
      try {
        host::geometry::SpatialReference::FromDefinition(text);
      } catch (const std::exception& error) {
        problem = "--output-crs expects EPSG:CODE, WKT or a PROJ string, not \"" + text + "\": " + error.what();
        return false;
      }
    }
    // Text that is no number becomes -1 and fails the same test as a negative one. Asking for "not
    // greater than 0" also refuses 0 and NaN, which "less than or equal to 0" would let through in
    // the case of NaN.
    if (known->option == "xy-tolerance" && !(ParseDouble(text).value_or(-1.0) > 0.0)) {
      problem = "--xy-tolerance expects a positive number, not \"" + text + "\"";
      return false;
    }
    // Stored as typed, except for the Z and M flags, which get one fixed spelling: "same_as_input"
    // is stored as "Same As Input", with spaces although the help shows underscores.
    std::string value = text;
    if (known->option == "output-z" || known->option == "output-m") {
      if (EqualsNoCase(text, "enabled")) {
        value = "Enabled";
      } else if (EqualsNoCase(text, "disabled")) {
        value = "Disabled";
      } else if (EqualsNoCase(text, "same_as_input") || EqualsNoCase(text, "same as input")) {
        value = "Same As Input";
      } else {
        problem =
            "--" + std::string(known->option) + " expects Enabled, Disabled or Same_As_Input, not \"" + text + "\"";
        return false;
      }
    }
    // Settings are stored one by one as they pass, so after a failure the environment may be
    // partly filled; the caller gives up then and does not use it.
    environment.Set(known->setting, value);
  }
  return true;
}

/// Draws "label [#####.....] 42%" over itself on a terminal; a message first ends the bar's line.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  void Draw(const host::framework::Progress& progress) {
    // A total of zero or less means that there is nothing to measure against, and it would make
    // the division below fail.
    if (!enabled_ || progress.total <= 0) return;
    // Integer division rounds down: position 5 of 12 gives 500 / 12 = 41. The clamp matters for
    // the bar too, because a position beyond the total would make `30 - filled` negative and ask
    // for an enormous string.
    const auto percent = static_cast<int>(std::clamp<std::int64_t>(progress.position * 100 / progress.total, 0, 100));
    // A tool may report far more often than the percentage changes; redrawing only on a change
    // keeps the terminal output small.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    // The bar has 30 cells: 41 percent fills 41 * 30 / 100 = 12 of them and leaves 18 dots.
    const int filled = percent * 30 / 100;
    // The carriage return goes back to the start of the same line, so each drawing covers the last
    // one. No line end follows, hence the explicit flush.
    err_ << "\r" << progress.label << " [" << std::string(filled, '#') << std::string(30 - filled, '.') << "] "
         << percent << "%" << std::flush;
    drawn_ = true;
  }
  // May be called at any time, as it writes nothing unless a bar stands on the current line.
  // Resetting the percentage to -1 lets the next Draw put the bar back under a message even if the
  // value has not moved.
  void EndLine() {
    if (drawn_) err_ << "\n";
    drawn_ = false;
    lastPercent_ = -1;
  }

 private:
  std::ostream& err_;
  bool enabled_;
  bool drawn_ = false;
  int lastPercent_ = -1;
};

/// Outputs that the user left to the tool to name, so that a run never writes where nobody said.
void ReportProposedOutputs(const ParameterArray& parameters, std::ostream& out) {
  for (const auto& parameter : parameters) {
    // What remains is a value that was filled in without the user's doing: an output that can be
    // typed, is not marked as altered and is not empty.
    if (parameter.direction != host::framework::ParameterDirection::Output ||
        parameter.kind == ParameterKind::Derived || parameter.altered || parameter.value.IsEmpty()) {
      continue;
    }
    const std::string path =
        parameter.value.CatalogPath().empty() ? parameter.value.AsText() : parameter.value.CatalogPath();
    out << "--" << OptionName(parameter.name) << " was not given; the output goes to " << path << "\n";
  }
}

// Reports every parameter instead of stopping at the first error, so the user can correct all of
// them at once. It decides nothing itself; RunChecked tests for errors afterwards.
void ReportParameterMessages(std::string_view command, const ParameterArray& parameters,
                             const EnvironmentManager& environment, std::ostream& err) {
  for (const auto& parameter : parameters) {
    // A derived parameter has no option to point to, so its plain name is shown.
    const std::string option =
        parameter.kind == ParameterKind::Derived ? parameter.name : "--" + OptionName(parameter.name);
    if (parameter.message.severity == MessageSeverity::Error) {
      err << kProgram << " " << command << ": " << option << ": " << parameter.message.text
          << NextStep(parameter.message.code, parameters, environment) << "\n";
    } else if (parameter.message.severity == MessageSeverity::Warning) {
      err << kProgram << " " << command << ": warning: " << option << ": " << parameter.message.text << "\n";
    }
  }
}

/// "-q", "-help": a dash and a letter, as no value starts (a negative number has a digit after its dash).
bool IsShortOption(std::string_view word) {
  // "-q" and "-help" pass. "-5" does not, nor do "-x=1" and a quoted "-a b", so such words remain
  // values. The cast is needed because isalpha is undefined for a negative char, as bytes beyond
  // ASCII can be.
  return word.size() >= 2 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1])) != 0 &&
         word.find_first_of(" =") == std::string_view::npos;
}

}  // namespace

// An empty result has two meanings, no words at all or a failure, so the caller must look at
// `problem` first. A bare "--" is too short to be an option and counts as a value.
std::vector<GivenOption> SplitOptions(std::span<const std::string> args, std::string& problem) {
  std::vector<GivenOption> options;
  for (const auto& arg : args) {
    if (arg.size() > 2 && arg.starts_with("--")) {
      const auto equals = arg.find('=');
      // Splits at the first equals sign only: "--where=A=1" has it at index 7, so the name is the
      // 5 characters "where" and the value "A=1". Without an equals sign the name runs to the end
      // of the word.
      GivenOption option{arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2), {}, {}};
      option.spelled = "--" + option.name;
      // "--name=" yields one empty word, whereas "--name" yields none; the two can be told apart
      // later.
      if (equals != std::string::npos) option.words.push_back(arg.substr(equals + 1));
      options.push_back(std::move(option));
    } else if (IsShortOption(arg)) {
      // The dash form is kept in `spelled`, by which RunChecked refuses single-dash options. Help
      // is the exception: "-h" and "-help" both get the name "help", which is looked at without
      // regard to the dashes.
      options.push_back({arg == "-h" ? "help" : arg.substr(1), {}, arg});
    } else if (options.empty()) {
      problem = "\"" + arg + "\" is not an option; options start with --";
      return {};
    } else {
      options.back().words.push_back(arg);
    }
  }
  return options;
}

namespace {

// Everything that can be refused is checked before Execute, in the order tool, options,
// environment, values. Exceptions are left to RunCommand.
ExitCode RunChecked(std::span<const std::string> args, const ToolProvider& tools, CommandIo io,
                    host::framework::TrackCancel& trackCancel) {
  if (args.empty() || args.front() == "--help" || args.front() == "-h") {
    PrintToolList(tools, io.out);
    return ExitCode::Success;
  }
  if (args.front() == "--version") {
    io.out << kProgram << " " << MBX_VERSION << "\n";
    return ExitCode::Success;
  }

  // The tool.
  const std::string& toolWord = args.front();
  const auto names = tools.RegisteredNames();
  const auto toolName = FindToolName(toolWord);
  // A word that is no known command name is tried as a registered name, without regard to case, so
  // both spellings of a tool work.
  const std::string registered = toolName ? std::string(toolName->registered) : toolWord;
  const auto found =
      std::find_if(names.begin(), names.end(), [&](const std::string& name) { return EqualsNoCase(name, registered); });
  if (found == names.end()) {
    io.err << kProgram << ": unknown tool \"" << toolWord << "\"; " << kProgram << " --help lists the tools\n";
    return ExitCode::Usage;
  }
  const std::string command(CommandName(*found));
  // Shared by Create and SplitOptions. A text left in it is read below as a failure of the
  // options, so Create must leave it empty when it succeeds.
  std::string problem;
  const auto tool = tools.Create(*found, problem);
  if (!tool) {
    io.err << kProgram << " " << command << ": cannot create the tool: " << problem << "\n";
    return ExitCode::Failed;
  }
  ParameterArray parameters;
  tool->ParameterInfo(&parameters);

  // The options: every word after the tool belongs to one.
  const auto given = SplitOptions(args.subspan(1), problem);
  if (!problem.empty()) {
    io.err << kProgram << " " << command << ": " << problem << "\n";
    return ExitCode::Usage;
  }
  if (given.empty()) {
    io.err << kProgram << " " << command << ": no options given; " << kProgram << " " << command
           << " --help lists its options\n";
    return ExitCode::Usage;
  }
  bool quiet = false;
  // Keyed by the parameter's index, so that walking the map gives parameter order whatever order
  // the user typed. The pointers refer into `given`, which must not change while they are in use.
  std::map<std::size_t, const GivenOption*> values;
  for (const auto& option : given) {
    // Help ends the command as soon as the loop meets it, before any value is parsed. An unknown
    // option further left is still refused first.
    if (option.name == "help") {
      PrintToolHelp(command, *tool, parameters, io.out);
      return ExitCode::Success;
    }
    if (option.name == "quiet" && option.spelled == "--quiet") {
      quiet = true;
      continue;
    }
    // Environment names go before the tool's own, so a parameter whose option had one of these
    // names could not be set. Their values are read later, by ApplyEnvironment.
    if (FindEnvironmentOption(option.name) && option.spelled.starts_with("--")) continue;
    const auto index = std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& parameter) {
      return parameter.kind != ParameterKind::Derived && OptionName(parameter.name) == option.name;
    });
    if (index == parameters.end() || !option.spelled.starts_with("--")) {
      io.err << kProgram << " " << command << ": unknown option " << option.spelled << "; " << kProgram << " "
             << command << " --help lists its options\n";
      return ExitCode::Usage;
    }
    const auto position = static_cast<std::size_t>(index - parameters.begin());
    if (values.contains(position)) {
      io.err << kProgram << " " << command << ": --" << option.name << " is given twice\n";
      return ExitCode::Usage;
    }
    values[position] = &option;
  }
  // Filled before the first validation, since each one is handed the environment and its outcome
  // may depend on it, as with an output that already exists.
  EnvironmentManager environment;
  if (!ApplyEnvironment(given, environment, problem)) {
    io.err << kProgram << " " << command << ": " << problem << "\n";
    return ExitCode::Usage;
  }

  // Values in parameter order, with a validation after each, as a dialog would: a default that one value proposes
  // for a later parameter applies unless the user gives that one too.
  tool->Validate(parameters, true, environment);
  for (const auto& [index, option] : values) {
    // Parsed only now, not when the options were collected, because validating the earlier values
    // may have changed this parameter.
    auto parsed = host::framework::ParseValue(parameters[index], option->words);
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
      io.err << kProgram << " " << command << ": --" << option->name << ": " << *reason << "\n";
      return ExitCode::Usage;
    }
    parameters[index].SetByUser(std::get<host::framework::Value>(std::move(parsed)));
    tool->Validate(parameters, true, environment);
  }
  // The last validation, whose messages stand, also completes the values, as a dialog's does before it runs: an
  // output derived from the others (the copy tools' from location and name) is checked, for existence too, only then.
  if (host::Failed(tool->Validate(parameters, true, environment))) {
    io.err << kProgram << " " << command << ": the values could not be validated\n";
    return ExitCode::Failed;
  }
  // Printed before the error test, so that warnings appear also when errors stop the command.
  ReportParameterMessages(command, parameters, environment, io.err);
  if (host::framework::GPUtilities::HasError(parameters, std::nullopt)) return ExitCode::Usage;
  // A tool's run validates its values again and passes their warnings on: those shown above are not shown twice.
  std::set<std::string> shownWarnings;
  for (const auto& parameter : parameters) {
    if (parameter.message.severity == MessageSeverity::Warning) {
      // Uses the text as the framework words it for messages, because the run's warnings are
      // compared with these by their whole text.
      shownWarnings.insert(host::framework::GPFunctionBase::ParameterMessageText(parameter));
    }
  }

  // The run.
  if (!quiet) ReportProposedOutputs(parameters, io.out);
  const bool showsProgress = io.progressBar && !quiet;
  ProgressBar bar(io.err, showsProgress);
  // A run told that no one watches its progress spares what it would count only for the bar.
  if (showsProgress) {
    trackCancel.SetProgressListener([&bar](const host::framework::Progress& progress) { bar.Draw(progress); });
  }
  GPMessages messages([&](const GPMessage& message) {
    // Both filters come before EndLine, so a message that is not shown does not break the bar's
    // line either.
    if (message.type == MessageType::Informative && quiet) return;
    if (message.type == MessageType::Warning && shownWarnings.contains(message.text)) return;
    bar.EndLine();
    switch (message.type) {
      case MessageType::Informative:
        io.out << message.text << std::endl;  // seen as it happens, also through a pipe
        break;
      case MessageType::Warning:
        io.err << "warning: " << message.text << "\n";
        break;
      case MessageType::Error:
      case MessageType::Abort:
        // Adds the same advice as for a problem found in validation, since a tool may discover
        // only while running that an output exists.
        io.err << "error: " << message.text << NextStep(message.code, parameters, environment) << "\n";
        break;
    }
  });
  const host::Status status = tool->Execute(parameters, trackCancel, environment, messages);
  bar.EndLine();
  // The listener refers to the local bar, while `trackCancel` belongs to the caller and outlives
  // this call, so it is detached once Execute has returned.
  trackCancel.SetProgressListener(nullptr);
  // Asked before the status: a cancelled run answers 130 whatever status or errors the tool left
  // behind.
  if (!trackCancel.ContinueRun()) {
    io.err << kProgram << " " << command << ": cancelled\n";
    return ExitCode::Cancelled;
  }
  if (host::Failed(status) || messages.HasError()) {
    // A failure that came with error messages has been explained already; only a silent one needs
    // its status named.
    if (!messages.HasError()) {
      io.err << kProgram << " " << command << ": failed (" << host::StatusName(status) << ")\n";
    }
    // A value that the tool refused before it changed anything is a refused value, wherever the tool found it.
    return messages.HasOnlyRefusals() ? ExitCode::Usage : ExitCode::Failed;
  }
  return ExitCode::Success;
}

}  // namespace

ExitCode RunCommand(std::span<const std::string> args, const ToolProvider& tools, CommandIo io,
                    host::framework::TrackCancel& trackCancel) {
  // A tool that throws instead of answering with a status still fails the run in words, never as a crash.
  try {
    return RunChecked(args, tools, io, trackCancel);
  } catch (const std::exception& error) {
    // `args` may be empty here, so its first word is taken only after a test.
    io.err << kProgram << ": " << (args.empty() ? std::string() : args.front() + ": ") << error.what() << "\n";
    return ExitCode::Failed;
  }
}

}  // namespace mbx::cli
