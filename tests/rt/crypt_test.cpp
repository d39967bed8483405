/*
 * Checks the module cipher and the lookup of its key. hbCrypt and hbDecrypt must be
 * length-preserving inverses that depend on the key, with no special treatment of a trailing 0x1A
 * byte. moduleKeyFrom takes an environment value (nullptr when unset) and a key-file path, and
 * picks the environment first, then the file, then a built-in default. A value that is present but
 * is not 15 lower-case letters throws ModuleKeyError naming its source and reason. moduleKey takes
 * its answer from TARVELINO_MODULE_KEY in the process environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

#include "rt/crypt.h"

namespace {

const std::string kKey = "abcdefghijklmno";

// Lengths straddle 64 and reach 100000. The byte pattern (i * 131 + 7) & 0xFF runs through all 256
// values in every 256 consecutive bytes because 131 is odd, so zero and 0x1A bytes appear once a
// text is that long.
TEST(ModuleCipher, RoundTripKeepsLengthAndHidesTheText) {
    for (size_t len : {1u, 2u, 63u, 64u, 65u, 1000u, 100000u}) {
        std::string plain;
        for (size_t i = 0; i < len; ++i) plain += static_cast<char>((i * 131 + 7) & 0xFF);
        std::string sealed = rt::hbCrypt(plain, kKey);
        ASSERT_EQ(sealed.size(), plain.size());
        // Only texts of 16 bytes or more must come out changed; a shorter one is still required to
        // round-trip.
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

// The second key differs from kKey only in its last letter.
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
    // Appends counters until the cipher's last byte is 0x1A; the ASSERT below fails the test if
    // none of the 100000 candidates gives one.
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

// Each test gets its own directory under the temp directory, named after the process id so that
// concurrent runs do not share a key file. TearDown deletes it with everything in it.
class ModuleKey : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("rt_key_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "module.key").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Writes s exactly, with no newline added; the unnamed stream closes at the end of the
    // statement, so the file is complete before the next read.
    void writeKeyFile(const std::string& s) { std::ofstream(file_, std::ios::binary) << s; }

    std::filesystem::path dir_;
    std::string file_;
};

// With no environment value and no file yet, the default must be 15 lower-case letters. The file's
// trailing newline is dropped, and an environment value wins over a readable file.
TEST_F(ModuleKey, EnvironmentThenFileThenDefault) {
    const std::string def = rt::moduleKeyFrom(nullptr, file_);
    ASSERT_EQ(def.size(), 15u);
    for (char c : def) EXPECT_TRUE(c >= 'a' && c <= 'z');

    writeKeyFile("filekeyfilekeyz\n");
    EXPECT_EQ(rt::moduleKeyFrom(nullptr, file_), "filekeyfilekeyz");
    EXPECT_EQ(rt::moduleKeyFrom("envkeyenvkeyenv", file_), "envkeyenvkeyenv");
}

// A key that is set but is not 15 lower-case letters is refused with its setting and reason,
// never replaced by the next setting or the default.
TEST_F(ModuleKey, AnInvalidKeyIsRefusedWithItsReason) {
    // Turns a successful pick into "key ..." so that it can never match the expected refusal
    // prefix, and turns a ModuleKeyError into its message.
    auto refusal = [](const std::function<std::string()>& choose) {
        try {
            return "key " + choose();
        } catch (const rt::ModuleKeyError& e) {
            return std::string(e.what());
        }
    };
    writeKeyFile("filekeyfilekeyz");
    struct Env {
        const char* value;
        const char* reason;
    };
    // Lengths 3, 16 and 0 are refused on length, and an upper-case letter, a digit or a space on
    // content; an empty value still counts as set.
    for (const Env& c : {Env{"abc", "it has 3 characters"}, Env{"envkeyenvkeyenvx", "it has 16 characters"},
                         Env{"", "it has 0 characters"}, Env{"Envkeyenvkeyenv", "other than a to z"},
                         Env{"envkey3nvkeyenv", "other than a to z"}, Env{" envkeyenvkeyen", "other than a to z"}}) {
        std::string said = refusal([&] { return rt::moduleKeyFrom(c.value, file_); });
        EXPECT_EQ(said.rfind("TARVELINO_MODULE_KEY is not a valid module key: ", 0), 0u) << c.value << ": " << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << c.value << ": " << said;
    }
    // The file cases show that the trailing newline is dropped before counting ("short\n" has 5
    // characters) and that the message names the file path.
    for (const Env& c : {Env{"filekey filekey", "other than a to z"}, Env{"FILEKEYFILEKEYZ", "other than a to z"},
                         Env{"short\n", "it has 5 characters"}, Env{"", "it has 0 characters"}}) {
        writeKeyFile(c.value);
        std::string said = refusal([&] { return rt::moduleKeyFrom(nullptr, file_); });
        EXPECT_EQ(said.rfind("the module key file " + file_ + " is not a valid module key: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << c.value << ": " << said;
    }
    // A key file that is there but cannot be read is no absent one either.
    std::filesystem::remove(file_);
    // A directory at the key path exists but cannot be read as a file; the refusal is checked only
    // for naming the path.
    std::filesystem::create_directory(file_);
    EXPECT_NE(refusal([&] { return rt::moduleKeyFrom(nullptr, file_); }).find(file_), std::string::npos);
    // Nor is one whose name cannot be resolved (a link that leads to itself).
    std::filesystem::remove(file_);
    std::filesystem::create_symlink(file_, file_);
    EXPECT_NE(refusal([&] { return rt::moduleKeyFrom(nullptr, file_); }).find(file_), std::string::npos);
    std::filesystem::remove(file_);
}

TEST_F(ModuleKey, InstallationSettingIsTheEnvironmentVariable) {
    // The old value is copied into saved before setenv, since setenv may invalidate the pointer
    // getenv returned. It is then put back, or the variable unset, so that later tests see the
    // original environment.
    const char* old = std::getenv("TARVELINO_MODULE_KEY");
    std::string saved = old ? old : "";
    setenv("TARVELINO_MODULE_KEY", "envkeyenvkeyenv", 1);
    EXPECT_EQ(rt::moduleKey(), "envkeyenvkeyenv");
    if (old) setenv("TARVELINO_MODULE_KEY", saved.c_str(), 1);
    else unsetenv("TARVELINO_MODULE_KEY");
}

}  // namespace
