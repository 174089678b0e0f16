#pragma once
// Runs the independent ezdxf check on files and parses its findings.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mbx::kit::dxf::testing {

struct EzdxfFindings {
  bool opened = false;
  bool recovered = false;
  std::map<std::string, int> entities;
  std::set<int> auditErrors;
  std::set<int> auditFixes;
  std::vector<std::string> messages;
};

/// True when /usr/bin/python3 can import ezdxf.
bool EzdxfAvailable();
/// One finding per file, in order; throws std::runtime_error when the checker fails to run.
std::vector<EzdxfFindings> RunEzdxf(const std::vector<std::filesystem::path>& files);

}  // namespace mbx::kit::dxf::testing
