// The module loader with a real module (the probe, built as a shared object and packed by the
// build): loading from a file and from an image, what runs when, calls by name, module-level
// state of each copy, and every way a load can fail.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

const std::string& probeImage() {
    static const std::string bytes = readAll(TARVELINO_PROBE_HRB);
    return bytes;
}

rt::hrb::Image probe() {
    rt::hrb::Image img;
    EXPECT_EQ(rt::hrb::parse(probeImage(), img), rt::hrb::ParseError::None);
    return img;
}

std::vector<std::string> texts(const rt::Value& array) {
    std::vector<std::string> out;
    if (array.isArray())
        for (const auto& v : array.array()->items) out.emplace_back(v.isText() ? v.text() : "?");
    return out;
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(probeImage().empty()) << TARVELINO_PROBE_HRB;
        support::offerProbeHost();
        rt::declarePublic("probeLog", rt::newArray());
        rt::declarePublic("ProbeIn", "in");
        rt::declarePublic("oMain", rt::newHash());
        saved_ = rt::setErrorBlock(rt::newBlock([this](rt::Args& a) {
            errors_.push_back(a.at(0).object());
            return rt::Value(false);
        }));
    }
    void TearDown() override { rt::setErrorBlock(saved_); }

    std::vector<std::string> log() { return texts(rt::readPublic("probeLog")); }
    std::string errorText(size_t i = 0) {
        return i < errors_.size() ? rt::describe(errors_[i]) : std::string("<no error>");
    }

    rt::Value saved_;
    std::vector<rt::ObjectRef> errors_;
};

TEST_F(Loader, LoadsRunsAndCallsTheHostByName) {
    rt::Value h = rt::hrbLoad(rt::Value(std::string(TARVELINO_PROBE_HRB)));
    ASSERT_TRUE(h.isPointer()) << errorText();
    // Module-level values exist before the initialisation procedures, which run in order.
    EXPECT_EQ(log(), (std::vector<std::string>{"init1:ready", "init2"}));

    const rt::FunctionEntry* f = rt::findFunction("probe_count");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->module, "PCODE_HRB.hrb");
    EXPECT_NE(rt::findFunction("PROBE"), nullptr);  // the start function is public too
    EXPECT_EQ(rt::findFunction("PROBE_INIT1"), nullptr);
    EXPECT_EQ(rt::findFunction("PROBE_EXIT1"), nullptr);

    rt::ArrayRef arg = rt::newArray({rt::Value("a")});
    rt::Args args{rt::Value(arg), rt::Value("not passed on")};
    rt::Value result = rt::hrbDo(h, args);
    EXPECT_EQ(result.num(), 1);
    EXPECT_EQ(log(), (std::vector<std::string>{"init1:ready", "init2", "start", "exit1", "exit2"}));
    // The array reached the module by reference; the module called Host_Echo in mixed case,
    // made an object of the host class HOST_BOX, and read and wrote public variables and the
    // settings table.
    EXPECT_EQ(texts(rt::Value(arg)), (std::vector<std::string>{"a", "touched"}));
    EXPECT_TRUE(rt::readPublic("probeStart").same(rt::Value(arg)));
    EXPECT_EQ(rt::readPublic("probeOut").text(), "echo:in");
    EXPECT_EQ(rt::readPublic("probeBox").text(), "from probe");
    EXPECT_EQ(rt::readPublic("oMain").hash()->at("probe").text(), "seen");
    EXPECT_TRUE(errors_.empty()) << errorText();
}

// The loader checks the import lines, not the calls: with none listed the probe still loads,
// reaches the host's function and class by name when it runs, and a name nothing offers fails
// only at its call, where the module's own recover point catches the BREAK from its error block.
TEST_F(Loader, NamesAreFoundWhenCalledAndAModuleCatchesItsBreak) {
    rt::hrb::Image img = probe();
    img.imports.clear();
    rt::Value h = rt::hrbLoad(rt::Value(rt::hrb::pack(img)));
    ASSERT_TRUE(h.isPointer()) << errorText();
    rt::Args none;
    EXPECT_EQ(rt::hrbDo(h, none).num(), 1);
    EXPECT_EQ(rt::readPublic("probeOut").text(), "echo:in");
    EXPECT_EQ(rt::readPublic("probeBox").text(), "from probe");

    rt::Value blockBefore = rt::errorBlock();
    EXPECT_EQ(rt::call("PROBE_RECOVER").text(), "Undefined function");
    EXPECT_TRUE(rt::errorBlock().same(blockBefore));
    EXPECT_TRUE(errors_.empty()) << errorText();
}

TEST_F(Loader, EachLoadIsAFurtherCopyWithItsOwnState) {
    rt::Value first = rt::hrbLoad(rt::Value(probeImage()));
    rt::Value second = rt::hrbLoad(rt::Value(probeImage()));
    ASSERT_TRUE(first.isPointer()) << errorText();
    ASSERT_TRUE(second.isPointer()) << errorText();
    EXPECT_NE(first.pointer(), second.pointer());

    rt::Args none;
    EXPECT_EQ(rt::hrbDo(first, none).num(), 1);
    EXPECT_EQ(rt::hrbDo(first, none).num(), 2);
    EXPECT_EQ(rt::hrbDo(second, none).num(), 1);
    // Calls by name reach the copy loaded last.
    EXPECT_EQ(rt::call("Probe_Count").num(), 1);
}

TEST_F(Loader, AModuleNeverReplacesAHostFunction) {
    // The host offers a function of the name the probe defines: the host's stays in place.
    rt::defineFunction("PROBE_COUNT", [](rt::Args&) { return rt::Value("host"); });
    rt::Value h = rt::hrbLoad(rt::Value(probeImage()));
    ASSERT_TRUE(h.isPointer()) << errorText();
    EXPECT_EQ(rt::call("probe_count").text(), "host");
    EXPECT_NE(rt::findFunction("PROBE_COUNT")->module, rt::kModuleSourceName);

    // Another module's function of that name is replaced by the next load.
    rt::defineFunction("PROBE_COUNT", [](rt::Args&) { return rt::Value("other module"); },
                       rt::kModuleSourceName);
    h = rt::hrbLoad(rt::Value(probeImage()));
    ASSERT_TRUE(h.isPointer()) << errorText();
    rt::Args none;
    rt::hrbDo(h, none);
    EXPECT_EQ(rt::call("probe_count").num(), 1);  // this copy's count, not the other module's text
}

TEST_F(Loader, QuitFromTheStartFunctionStillRunsTheExitProcedures) {
    rt::Value h = rt::hrbLoad(rt::Value(probeImage()));
    ASSERT_TRUE(h.isPointer());
    rt::Args args{rt::Value("quit")};
    try {
        rt::hrbDo(h, args);
        ADD_FAILURE() << "the program did not end";
    } catch (const rt::Quit& q) {
        EXPECT_EQ(q.code, 3);
    }
    EXPECT_EQ(log(), (std::vector<std::string>{"init1:ready", "init2", "start", "exit1", "exit2"}));
}

// Every failing load raises one error, runs nothing of the module, and gives no handle.
TEST_F(Loader, FailedLoadsRaiseAndGiveNoHandle) {
    auto repack = [](const std::function<void(rt::hrb::Image&)>& change) {
        rt::hrb::Image img = probe();
        change(img);
        return rt::hrb::pack(img);
    };
    std::string hugeCount = probeImage();
    hugeCount.replace(6, 4, "\xFF\xFF\xFF\xFF");
    struct Case {
        const char* what;
        rt::Value arg;
        int genCode;
        const char* description;
        const char* operation;
    };
    const Case cases[] = {
        {"version 2", rt::Value(repack([](auto& i) { i.version = 2; })), rt::EG_CORRUPTION,
         "Incompatible HRB version", "HB_HRBLOAD"},
        {"unknown import",
         rt::Value(repack([](auto& i) { i.imports.push_back("no_such_function"); })), rt::EG_ARG,
         "Unknown or unregistered symbol", "NO_SUCH_FUNCTION"},
        {"cut image", rt::Value(probeImage().substr(0, probeImage().size() - 100)),
         rt::EG_CORRUPTION, "Corrupted HRB module", "HB_HRBLOAD"},
        {"cut in the header", rt::Value(probeImage().substr(0, 5)), rt::EG_CORRUPTION,
         "Corrupted HRB module", "HB_HRBLOAD"},
        {"bytes after the payload", rt::Value(probeImage() + "x"), rt::EG_CORRUPTION,
         "Corrupted HRB module", "HB_HRBLOAD"},
        {"huge import count", rt::Value(hugeCount), rt::EG_CORRUPTION, "Corrupted HRB module",
         "HB_HRBLOAD"},
        {"definition the module lacks",
         rt::Value(repack([](auto& i) { i.defines.push_back({"NOT_THERE", rt::hrb::Kind::Public}); })),
         rt::EG_CORRUPTION, "Corrupted HRB module", "HB_HRBLOAD"},
        {"payload that is no shared object",
         rt::Value(repack([](auto& i) { i.payload = std::string(4096, '\x7F'); })),
         rt::EG_CORRUPTION, nullptr, "HB_HRBLOAD"},
        // Whole image, but the shared object inside was cut before it was packed: its
        // headers promise segments the bytes do not hold.
        {"shared object cut at 4096 bytes",
         rt::Value(repack([](auto& i) { i.payload.resize(4096); })), rt::EG_CORRUPTION, nullptr,
         "HB_HRBLOAD"},
        {"shared object cut in its headers",
         rt::Value(repack([](auto& i) { i.payload.resize(100); })),
         rt::EG_CORRUPTION, nullptr, "HB_HRBLOAD"},
        {"missing file", rt::Value("no/such/module.hrb"), rt::EG_OPEN, "Open error", "HB_HRBLOAD"},
        {"a device", rt::Value("/dev/zero"), rt::EG_OPEN, "Open error", "HB_HRBLOAD"},
        {"empty text", rt::Value(""), rt::EG_ARG, "Argument error", "HB_HRBLOAD"},
        {"a number", rt::Value(3), rt::EG_ARG, "Argument error", "HB_HRBLOAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors_.clear();
        rt::declarePublic("probeLog", rt::newArray());
        rt::Value h = rt::hrbLoad(c.arg);
        EXPECT_TRUE(h.isNil());
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_EQ(errors_[0]->slot(rt::ES_GENCODE).integer(), c.genCode) << errorText();
        if (c.description) {
            EXPECT_EQ(errors_[0]->slot(rt::ES_DESCRIPTION).text(), c.description);
        }
        EXPECT_EQ(errors_[0]->slot(rt::ES_OPERATION).text(), c.operation);
        EXPECT_TRUE(log().empty());
    }
}

TEST_F(Loader, RunningSomethingThatIsNoHandleIsAnArgumentError) {
    rt::Args none;
    int dummy = 0;
    for (rt::Value bad : {rt::Value(), rt::Value(1), rt::Value(static_cast<void*>(&dummy))}) {
        errors_.clear();
        EXPECT_TRUE(rt::hrbDo(bad, none).isNil());
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_EQ(errors_[0]->slot(rt::ES_GENCODE).integer(), rt::EG_ARG);
    }
    EXPECT_TRUE(log().empty());
}

}  // namespace
