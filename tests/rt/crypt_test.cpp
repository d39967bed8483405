#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "rt/crypt.h"

namespace {

const std::string kKey = "abcdefghijklmno";

TEST(ModuleCipher, RoundTripKeepsLengthAndHidesTheText) {
    for (size_t len : {1u, 2u, 63u, 64u, 65u, 1000u, 100000u}) {
        std::string plain;
        for (size_t i = 0; i < len; ++i) plain += static_cast<char>((i * 131 + 7) & 0xFF);
        std::string sealed = rt::hbCrypt(plain, kKey);
        ASSERT_EQ(sealed.size(), plain.size());
        if (len >= 16) {
            EXPECT_NE(sealed, plain);
        }
        EXPECT_EQ(rt::hbDecrypt(sealed, kKey), plain) << len;
    }
}

TEST(ModuleCipher, EmptyInEmptyOut) {
    EXPECT_EQ(rt::hbCrypt("", kKey), "");
    EXPECT_EQ(rt::hbDecrypt("", kKey), "");
}

TEST(ModuleCipher, DependsOnTheKeyAndIsDeterministic) {
    std::string plain = "FUNCTION MAIN() RETURN NIL";
    EXPECT_EQ(rt::hbCrypt(plain, kKey), rt::hbCrypt(plain, kKey));
    EXPECT_NE(rt::hbCrypt(plain, kKey), rt::hbCrypt(plain, "abcdefghijklmnp"));
    EXPECT_NE(rt::hbDecrypt(rt::hbCrypt(plain, kKey), "abcdefghijklmnp"), plain);
}

TEST(ModuleCipher, CiphertextEndingInEofByteDecryptsWhole) {
    // Find a plaintext whose ciphertext ends in 0x1A: decrypting must not treat it as a mark.
    std::string plain = "module bytes ";
    std::string sealed;
    for (int i = 0; i < 100000; ++i) {
        std::string candidate = plain + std::to_string(i);
        sealed = rt::hbCrypt(candidate, kKey);
        if (sealed.back() == '\x1a') {
            plain = candidate;
            break;
        }
    }
    ASSERT_EQ(sealed.back(), '\x1a');
    EXPECT_EQ(rt::hbDecrypt(sealed, kKey), plain);
    // A plaintext that itself ends in 0x1A keeps it.
    std::string withMark("text\x1a", 5);
    EXPECT_EQ(rt::hbDecrypt(rt::hbCrypt(withMark, kKey), kKey), withMark);
}

class ModuleKey : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("rt_key_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "module.key").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void writeKeyFile(const std::string& s) { std::ofstream(file_, std::ios::binary) << s; }

    std::filesystem::path dir_;
    std::string file_;
};

TEST_F(ModuleKey, EnvironmentThenFileThenDefault) {
    const std::string def = rt::moduleKeyFrom(nullptr, file_);
    ASSERT_EQ(def.size(), 15u);
    for (char c : def) EXPECT_TRUE(c >= 'a' && c <= 'z');

    writeKeyFile("filekeyfilekeyz\n");
    EXPECT_EQ(rt::moduleKeyFrom(nullptr, file_), "filekeyfilekeyz");
    EXPECT_EQ(rt::moduleKeyFrom("envkeyenvkeyenv", file_), "envkeyenvkeyenv");

    // Values that are not exactly 15 lower-case letters are not taken.
    for (const char* bad : {"short", "envkeyenvkeyenvx", "Envkeyenvkeyenv", "envkey3nvkeyenv", "",
                            " envkeyenvkeyenv"})
        EXPECT_EQ(rt::moduleKeyFrom(bad, file_), "filekeyfilekeyz") << bad;
    writeKeyFile("filekey filekey");
    EXPECT_EQ(rt::moduleKeyFrom(nullptr, file_), def);
    writeKeyFile("FILEKEYFILEKEYZ");
    EXPECT_EQ(rt::moduleKeyFrom(nullptr, file_), def);
}

TEST_F(ModuleKey, InstallationSettingIsTheEnvironmentVariable) {
    const char* old = std::getenv("TARVELINO_MODULE_KEY");
    std::string saved = old ? old : "";
    setenv("TARVELINO_MODULE_KEY", "envkeyenvkeyenv", 1);
    EXPECT_EQ(rt::moduleKey(), "envkeyenvkeyenv");
    if (old) setenv("TARVELINO_MODULE_KEY", saved.c_str(), 1);
    else unsetenv("TARVELINO_MODULE_KEY");
}

}  // namespace
