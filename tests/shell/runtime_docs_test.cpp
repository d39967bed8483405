// The module writer's reference of the runtime's names, docs/runtime.md, has an entry for each
// of the runtime's own names and for each table name the runtime offers to modules.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "rt/runtime_names.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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
