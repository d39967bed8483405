// Shared set-up for the self-update tests: a fresh temporary working directory, the GUI, the
// host surface, and a fake server that offers an update and serves it in chunks.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "link/ssocket.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "support/fake_server.h"
#include "support/gui_fixture.h"
#include "update/self_update.h"
#include "update/update_dialog.h"

namespace updtest {

namespace fs = std::filesystem;

// Bytes of every value, CR and LF included, so the framing is exercised.
inline std::string payload(size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

inline std::string chunkReply(std::string_view data) {
    return rt::padL(std::to_string(data.size()), 8) + std::string(data);
}

// The server side of an update: what it announces and how many chunks it serves in the
// current run before the interruption (a count of 0, a hang-up, or a short reply).
class UpdateServer {
public:
    enum class Cut { Zero, HangUp, Short };

    UpdateServer(std::string version, std::string bytes, size_t chunk)
        : version_(std::move(version)), bytes_(std::move(bytes)), chunk_(chunk) {
        announced = static_cast<long long>(bytes_.size());
        server.setHandler([this](const test::Request& r) { return answer(r.text.value_or("")); });
    }
    // The next run serves `chunks` chunks, then cuts.
    void nextRun(int chunks, Cut cut = Cut::Zero) {
        std::lock_guard<std::mutex> l(mu_);
        left_ = chunks;
        cut_ = cut;
        offsets_.clear();
    }
    // The offsets asked for in the current run.
    std::vector<long long> offsets() {
        std::lock_guard<std::mutex> l(mu_);
        return offsets_;
    }

    test::FakeServer server;
    std::atomic<long long> announced{0};

private:
    test::Action answer(const std::string& text) {
        if (text == "GVT") return test::Action::framed(version_);
        if (text == update::sizeQuery()) return test::Action::framed(std::to_string(announced.load()));
        const std::string prefix = "005update/tarvelino#";
        if (text.rfind(prefix, 0) != 0) return test::Action::framed("ERROR");
        long long at = std::stoll(text.substr(prefix.size()));
        std::lock_guard<std::mutex> l(mu_);
        offsets_.push_back(at);
        std::string data = at < static_cast<long long>(bytes_.size()) ? bytes_.substr(at, chunk_) : "";
        if (left_ == 0 || data.empty()) {
            if (cut_ == Cut::HangUp && !data.empty()) return test::Action::hangUp();
            if (cut_ == Cut::Short && !data.empty())
                return test::Action::framed(chunkReply(data).substr(0, 8 + data.size() / 2));
            return test::Action::framed(rt::padL("0", 8));
        }
        --left_;
        return test::Action::framed(chunkReply(data));
    }

    std::string version_;
    std::string bytes_;
    size_t chunk_;
    std::mutex mu_;
    int left_ = 1 << 30;
    Cut cut_ = Cut::Zero;
    std::vector<long long> offsets_;
};

class UpdateTest : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();  // runs once per process
        rt::declarePublic("oMain", rt::newHash());
        oldDir = fs::current_path();
        dir = fs::temp_directory_path() / ("selfupdate-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        update::setStarter([this](const std::string& program, const std::vector<std::string>& args) {
            started.push_back({program, args});
            return true;
        });
    }
    void TearDown() override {
        update::dropDialog();
        update::setStarter(nullptr);
        fs::current_path(oldDir);
        fs::remove_all(dir);
        support::GuiTest::TearDown();
    }
    // A new connection, as a new start of the program makes.
    void connect(const test::FakeServer& server) {
        rt::ObjectRef s = net::newSocket();
        net::connect(s, server.port(), "127.0.0.1");
        rt::declarePublic("oSocket", s);
    }
    static std::string read(const std::string& name) { return rt::readFile(name); }

    struct Start {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Start> started;
    fs::path dir, oldDir;
};

}  // namespace updtest
