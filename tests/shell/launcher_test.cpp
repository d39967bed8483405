// The module launcher: module files in "modulos" (enciphered under the module key), the start
// array the module receives, SPORTS, and files that do not load.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "rt/crypt.h"
#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "support/probe_host.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string& probeImage() {
    static const std::string bytes = readAll(TARVELINO_PROBE_HRB);
    return bytes;
}

// Runs each test in a fresh working directory with an empty "modulos" folder.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(probeImage().empty()) << TARVELINO_PROBE_HRB;
        rt::registerSurface();
        support::offerProbeHost();
        rt::declarePublic("probeLog", rt::newArray());
        rt::declarePublic("probeStart");
        rt::declarePublic("ProbeIn", "in");
        main_ = rt::newHash();
        rt::declarePublic("oMain", main_);
        saved_ = rt::setErrorBlock(rt::newBlock([this](rt::Args& a) {
            errors_.push_back(a.at(0).object());
            return rt::Value(false);
        }));
        kit::setMessageHook([this](const std::string&, const std::string& text) {
            messages_.push_back(text);
        });
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/launcherXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
        std::filesystem::create_directory("modulos");
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        kit::setMessageHook(nullptr);
        rt::setErrorBlock(saved_);
    }

    std::vector<std::string> log() {
        std::vector<std::string> out;
        for (const auto& v : rt::readPublic("probeLog").array()->items) out.emplace_back(v.text());
        return out;
    }
    std::string errorText() {
        return errors_.empty() ? std::string("<no error>") : rt::describe(errors_[0]);
    }

    rt::HashRef main_;
    rt::Value saved_;
    std::vector<rt::ObjectRef> errors_;
    std::vector<std::string> messages_;
    std::filesystem::path old_, dir_;
};

// The probe image with one byte added to its payload (a shared object does not mind bytes
// after its end), chosen so that the enciphered file ends with 0x1A.
std::string encipheredEndingIn1A() {
    rt::hrb::Image img;
    EXPECT_EQ(rt::hrb::parse(probeImage(), img), rt::hrb::ParseError::None);
    std::string payload = img.payload;
    auto lastByte = [&](int b) {
        img.payload = payload + static_cast<char>(b);
        return static_cast<uint8_t>(rt::hbCrypt(rt::hrb::pack(img), rt::moduleKey()).back());
    };
    // For a stream cipher one try tells the added byte; any other cipher is searched.
    int guess = lastByte(0) ^ 0x1A;
    for (int i = 0; i < 256; ++i) {
        int b = (guess + i) % 256;
        img.payload = payload + static_cast<char>(b);
        std::string file = rt::hbCrypt(rt::hrb::pack(img), rt::moduleKey());
        if (file.back() == '\x1A') return file;
    }
    ADD_FAILURE() << "no added byte makes the last enciphered byte 0x1A";
    return {};
}

TEST_F(Launcher, RunsTheModuleWithEveryValueGiven) {
    std::string file = encipheredEndingIn1A();
    ASSERT_EQ(file.back(), '\x1A');
    writeAll("modulos/maintarv.hrb", file);

    rt::Value block = rt::newBlock([](rt::Args&) { return rt::Value(false); });
    rt::Args args{rt::Value("maintarv.hrb"), rt::Value(false), rt::Value(main_),
                  rt::Value("CINCO"), block};
    EXPECT_TRUE(rt::call("hbrScript", args).isNil());
    EXPECT_TRUE(errors_.empty()) << errorText();
    EXPECT_EQ(log(), (std::vector<std::string>{"init1:ready", "init2", "start", "exit1", "exit2"}));

    rt::Value start = rt::readPublic("probeStart");
    ASSERT_TRUE(start.isArray());
    const auto& items = start.array()->items;
    ASSERT_EQ(items.size(), 6u);  // the five values, and what the module added
    EXPECT_EQ(items[0].text(), "maintarv.hrb");
    EXPECT_TRUE(items[1].isLogical() && !items[1].logical());
    EXPECT_TRUE(items[2].same(rt::Value(main_)));  // the table itself, not a copy
    EXPECT_EQ(items[3].text(), "CINCO");
    EXPECT_TRUE(items[4].same(block));
    EXPECT_EQ(main_->at("probe").text(), "seen");  // the module's change is the host's
    EXPECT_EQ(rt::readPublic("probeOut").text(), "echo:in");
    EXPECT_EQ(rt::readPublic("probeBox").text(), "from probe");  // a host class by name
}

TEST_F(Launcher, SportsGivesSevenItemsAndANameAloneGivesOne) {
    writeAll("modulos/sport.hrb", rt::hbCrypt(probeImage(), rt::moduleKey()));
    rt::call("SPORTS", {rt::Value("first"), rt::Value(2)});
    ASSERT_TRUE(errors_.empty()) << errorText();
    rt::Value start = rt::readPublic("probeStart");
    ASSERT_TRUE(start.isArray());
    const auto& items = start.array()->items;
    ASSERT_EQ(items.size(), 8u);  // seven, and the module's own mark
    EXPECT_EQ(items[0].text(), "sport.hrb");
    EXPECT_TRUE(items[1].isLogical() && !items[1].logical());
    EXPECT_EQ(items[2].text(), "first");
    EXPECT_EQ(items[3].num(), 2);
    EXPECT_TRUE(items[4].isNil() && items[5].isNil() && items[6].isNil());

    rt::call("HBRSCRIPT", {rt::Value("sport.hrb")});
    start = rt::readPublic("probeStart");
    ASSERT_TRUE(start.isArray());
    EXPECT_EQ(start.array()->size(), 2u);  // the name, and the module's mark
    // Each launch reads and loads the file afresh: a new copy, counting from one again.
    EXPECT_EQ(rt::call("PROBE_COUNT").num(), 1);
}

TEST_F(Launcher, MissingModuleReturnsAtOnceShowingNothing) {
    rt::call("HBRSCRIPT", {rt::Value("maintarv.hrb"), rt::Value(false)});
    EXPECT_TRUE(errors_.empty()) << errorText();
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(rt::readPublic("probeStart").isNil());
}

// A module file that does not load raises one error and runs nothing.
TEST_F(Launcher, ModuleFilesThatDoNotLoad) {
    rt::hrb::Image old;
    ASSERT_EQ(rt::hrb::parse(probeImage(), old), rt::hrb::ParseError::None);
    old.version = 2;
    const std::string key = rt::moduleKey();
    struct Case {
        const char* what;
        std::string file;
        int genCode;
        const char* description;
    };
    const Case cases[] = {
        {"empty file", "", rt::EG_ARG, "Argument error"},
        {"version 2", rt::hbCrypt(rt::hrb::pack(old), key), rt::EG_CORRUPTION,
         "Incompatible HRB version"},
        {"cut", rt::hbCrypt(probeImage().substr(0, probeImage().size() / 2), key),
         rt::EG_CORRUPTION, "Corrupted HRB module"},
        // Deciphered bytes without the signature are a damaged module, never a file name:
        // not even when they name a real module file.
        {"plain image", probeImage(), rt::EG_CORRUPTION, "Corrupted HRB module"},
        {"a local path", rt::hbCrypt(TARVELINO_PROBE_HRB, key), rt::EG_CORRUPTION,
         "Corrupted HRB module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors_.clear();
        writeAll("modulos/bad.hrb", c.file);
        rt::call("HBRSCRIPT", {rt::Value("bad.hrb")});
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_EQ(errors_[0]->slot(rt::ES_GENCODE).integer(), c.genCode) << errorText();
        EXPECT_EQ(errors_[0]->slot(rt::ES_DESCRIPTION).text(), c.description);
        EXPECT_TRUE(log().empty());
    }
}

TEST_F(Launcher, LoadAndRunByName) {
    rt::Value h = rt::call("hb_HrbLoad", {rt::Value(probeImage())});
    ASSERT_TRUE(h.isPointer()) << errorText();
    rt::ArrayRef arg = rt::newArray();
    EXPECT_EQ(rt::call("Hb_HrbDo", {h, rt::Value(arg), rt::Value("third")}).num(), 1);
    EXPECT_TRUE(rt::readPublic("probeStart").same(rt::Value(arg)));
    EXPECT_EQ(arg->size(), 1u);
}

}  // namespace
