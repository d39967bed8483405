// The program as a whole process: what it does when the toolkit cannot start.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "startup_support.h"

namespace {

std::filesystem::path programPath() {
    if (const char* bin = std::getenv("TARVELINO_BIN")) return bin;
    // The test executable lives in <build>/tests, the program in <build>.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tarvelino";
}

TEST(Program, WithoutADisplayReportsAndEndsWithCodeOne) {
    startup_test::WorkDir dir;
    startup_test::writeFile("parley.ini", "");
    const std::filesystem::path bin = programPath();
    ASSERT_TRUE(std::filesystem::exists(bin)) << bin;
    std::string cmd = "env -u DISPLAY '" + bin.string() + "' 2>stderr.txt >stdout.txt";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::stringstream err;
    err << std::ifstream("stderr.txt").rdbuf();
    EXPECT_EQ(err.str(), "No a sido posible inicializar GTK+\n");
    // Nothing of the start-up ran: no working directories were made.
    EXPECT_FALSE(std::filesystem::exists("temp"));
}

}  // namespace
