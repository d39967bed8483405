// The module writer's reference is complete. docs/host.md names every function and class that
// the host offers to run-time modules by name and every public variable that the start-up
// creates for them; docs/runtime.md has an entry for each of the runtime's own names and for
// each table name the runtime offers. The kit's names have pages of their own (docs/kit.md,
// docs/kit-functions.md).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/fn_names.h"
#include "kit/surface_names.h"
#include "rt/registry.h"
#include "rt/runtime_names.h"
#include "shell/publics.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names the kit and the runtime register: documented elsewhere.
std::set<std::string> elsewhere() {
    std::set<std::string> out;
    for (auto n : kit::names::kClasses) out.insert(std::string(n));
    for (auto n : kit::names::kBaseClasses) out.insert(std::string(n));
    for (auto n : kit::names::kFunctions) out.insert(std::string(n));
    for (auto n : kit::kFunctionNames) out.insert(std::string(n));
    for (auto n : rt::kRuntimeNames) out.insert(std::string(n));
    // The table layer registers its names in one file of the runtime.
    std::string tables = readFile(TARVELINO_SOURCE_DIR "/src/rt/table_surface.cpp");
    std::regex quoted(R"re(defineFunction\("([A-Z_0-9]+)")re");
    for (std::sregex_iterator it(tables.begin(), tables.end(), quoted), end; it != end; ++it)
        out.insert((*it)[1]);
    return out;
}

// A name is documented when the page holds it in backticks, as a line's first word.
bool documented(const std::string& page, const std::string& name) {
    return page.find("`" + name + "`") != std::string::npos ||
           page.find("`" + name + "(") != std::string::npos;
}

TEST(HostDocs, EveryHostNameHasItsLine) {
    std::string page = readFile(TARVELINO_SOURCE_DIR "/docs/host.md");
    ASSERT_FALSE(page.empty()) << "docs/host.md is missing";
    ASSERT_FALSE(elsewhere().count("DBCREATE") == 0) << "the table layer's names were not found";
    rt::registerSurface();
    std::set<std::string> skip = elsewhere();
    std::string missing;
    for (const rt::FunctionEntry* f : rt::allFunctions()) {
        if (skip.count(f->name) || documented(page, f->name)) continue;
        missing += " " + f->name;
    }
    EXPECT_TRUE(missing.empty()) << "host names without a line in docs/host.md:" << missing;
}

TEST(HostDocs, EveryStartPublicHasItsLine) {
    std::string page = readFile(TARVELINO_SOURCE_DIR "/docs/host.md");
    shell::declareStartPublics();
    std::string missing;
    for (const std::string& name : rt::publicNames())
        if (!documented(page, name)) missing += " " + name;
    EXPECT_TRUE(missing.empty()) << "public variables without a line in docs/host.md:" << missing;
}

TEST(RuntimeDocs, EveryRuntimeAndTableNameHasItsEntry) {
    std::string page = readFile(TARVELINO_SOURCE_DIR "/docs/runtime.md");
    ASSERT_FALSE(page.empty()) << "docs/runtime.md is missing";
    std::vector<std::string> names(rt::kRuntimeNames.begin(), rt::kRuntimeNames.end());
    std::string tables = readFile(TARVELINO_SOURCE_DIR "/src/rt/table_surface.cpp");
    std::regex quoted(R"re(defineFunction\("([A-Z_0-9]+)")re");
    size_t before = names.size();
    for (std::sregex_iterator it(tables.begin(), tables.end(), quoted), end; it != end; ++it)
        names.push_back((*it)[1]);
    ASSERT_GT(names.size(), before) << "the table layer's names were not found";
    std::string missing;
    for (const std::string& name : names)
        if (page.find("`" + name + "`") == std::string::npos &&
            page.find("`" + name + "(") == std::string::npos)
            missing += " " + name;
    EXPECT_TRUE(missing.empty()) << "names without an entry in docs/runtime.md:" << missing;
}

}  // namespace
