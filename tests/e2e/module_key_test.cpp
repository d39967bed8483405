// An installation's module key that is set but invalid (in TARVELINO_MODULE_KEY or in the file
// module.key beside the program) stops hrbpack and the station with the reason, instead of
// enciphering or deciphering under the built-in default.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rt/crypt.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ModuleKeySetting : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tarvelino-key-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        std::ofstream(dir_ / "m.manifest") << "start M\n";
        std::ofstream(dir_ / "m.so") << "payload";
        // A copy of hrbpack of its own, so a module.key can lie beside it.
        fs::copy_file(TARVELINO_HRBPACK_BIN, dir_ / "bin" / "hrbpack");
    }
    void TearDown() override { fs::remove_all(dir_); }

    e2e::ToolRun pack(const std::string& env) {
        return e2e::runTool("cd '" + dir_.string() + "' && env -u TARVELINO_MODULE_KEY " + env +
                            " bin/hrbpack m.manifest m.so m.hrb --encipher m.enc 2>&1");
    }

    fs::path dir_;
};

TEST_F(ModuleKeySetting, HrbpackRefusesAnInvalidKeyAndWritesNothing) {
    const std::string reason = "is not a valid module key: ";
    struct Case {
        const char* what;
        const char* env;
        const char* keyFile;  // beside hrbpack; null: none
        std::string said;
    };
    const Case cases[] = {
        {"variable too short", "TARVELINO_MODULE_KEY=abc", nullptr,
         "hrbpack: TARVELINO_MODULE_KEY " + reason + "it has 3 characters"},
        {"variable set empty", "TARVELINO_MODULE_KEY=", "filekeyfilekeyz",
         "hrbpack: TARVELINO_MODULE_KEY " + reason + "it has 0 characters"},
        {"file in capitals", "", "FILEKEYFILEKEYZ\n",
         "hrbpack: the module key file " + (dir_ / "bin" / "module.key").string() + " " + reason +
             "it holds a character other than a to z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "bin" / "module.key");
        if (c.keyFile) std::ofstream(dir_ / "bin" / "module.key") << c.keyFile;
        e2e::ToolRun r = pack(c.env);
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_EQ(r.output.rfind(c.said, 0), 0u) << r.output;
        EXPECT_FALSE(fs::exists(dir_ / "m.hrb"));
        EXPECT_FALSE(fs::exists(dir_ / "m.enc"));
    }
}

TEST_F(ModuleKeySetting, HrbpackEnciphersUnderAValidKey) {
    std::ofstream(dir_ / "bin" / "module.key") << "filekeyfilekeyz\n";
    for (const auto& [env, key] : {std::pair{"", "filekeyfilekeyz"},
                                   std::pair{"TARVELINO_MODULE_KEY=envkeyenvkeyenv", "envkeyenvkeyenv"}}) {
        e2e::ToolRun r = pack(env);
        ASSERT_EQ(r.code, 0) << r.output;
        EXPECT_EQ(rt::hbDecrypt(slurp(dir_ / "m.enc"), key), slurp(dir_ / "m.hrb")) << key;
    }
    // Without --encipher the key is not used.
    e2e::ToolRun r = e2e::runTool("cd '" + dir_.string() +
                                  "' && TARVELINO_MODULE_KEY=abc bin/hrbpack m.manifest m.so m.hrb 2>&1");
    EXPECT_EQ(r.code, 0) << r.output;
}

TEST_F(ModuleKeySetting, TheStationDoesNotStartWithAnInvalidKey) {
    const char* bin = std::getenv("TARVELINO_BIN");
    ASSERT_TRUE(bin && *bin) << "TARVELINO_BIN names the station executable";
    // No settings file and no server: the refusal comes before the start-up looks at either.
    e2e::ToolRun r = e2e::runTool("cd '" + dir_.string() + "' && TARVELINO_MODULE_KEY=tarvelino timeout 30 '" +
                                  bin + "' --config=none.ini 2>&1");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("tarvelino: TARVELINO_MODULE_KEY is not a valid module key: it has 9 characters"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "modulos")) << "the start-up ran";
}

}  // namespace
