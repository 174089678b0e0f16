/*
 * Hands all files to one Python process in a single shell command and turns each line of its
 * standard output, one JSON object, into one findings record. The order of the lines is the only
 * link between a record and its file, so their counts are compared at the end.
 */
#include "ezdxf_runner.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace mbx::kit::dxf::testing {

namespace {
// A single-quoted shell word cannot hold a quote, so each one closes the word, adds an escaped
// quote and opens it again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  std::array<char, 65536> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}
}  // namespace

bool EzdxfAvailable() { return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0; }

std::vector<EzdxfFindings> RunEzdxf(const std::vector<std::filesystem::path>& files) {
  std::string command = "/usr/bin/python3 " + Quote(MBX_EZDXF_CHECK);
  for (const auto& f : files) command += " " + Quote(f.string());
  command += " 2>/dev/null";
  const std::string out = RunCommand(command);
  std::vector<EzdxfFindings> findings;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // A last line without a newline runs to the end of the output; start then passes out.size()
    // and the loop stops.
    if (end == std::string::npos) end = out.size();
    const auto json = nlohmann::json::parse(out.substr(start, end - start));
    EzdxfFindings f;
    f.opened = json.value("opened", false);
    f.recovered = json.value("recovered", false);
    if (f.opened) {
      // The parsed object is const, so operator[] needs each key to exist.
      for (const auto& [type, count] : json["entities"].items()) f.entities[type] = count.get<int>();
      for (int code : json["audit_errors"]) f.auditErrors.insert(code);
      for (int code : json["audit_fixes"]) f.auditFixes.insert(code);
      for (const auto& m : json["audit_messages"]) f.messages.push_back(m.get<std::string>());
    }
    findings.push_back(std::move(f));
    start = end + 1;
  }
  if (findings.size() != files.size()) throw std::runtime_error("the ezdxf check gave no answer for every file");
  return findings;
}

}  // namespace mbx::kit::dxf::testing
