#include "calc/zwo/modules.h"

#include <cstdio>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"

namespace zwo {

namespace {

// Never destroyed: pipeline threads may still test a switch while the process exits.
std::set<std::string, std::less<>>& neededModules() {
  static auto* const modules = new std::set<std::string, std::less<>>();
  return *modules;
}

bool fuelSubTypeMode = false;

}  // namespace

const std::set<std::string, std::less<>>& NeededModules() { return neededModules(); }

void AddNeededModule(std::string name) {
  if (name == kFuelSubType) fuelSubTypeMode = true;
  neededModules().insert(std::move(name));
}

bool NeedsModule(std::string_view name) { return neededModules().find(name) != neededModules().end(); }

bool FuelSubTypeMode() { return fuelSubTypeMode; }

void ReadModules() {
  parse::ReadAndParseFile("extmodules", [](const std::vector<std::string>& fields) {
    std::string name = parse::GetString(fields[0]);
    const std::string line = "Needs module " + name + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    AddNeededModule(std::move(name));
  });
}

}  // namespace zwo
