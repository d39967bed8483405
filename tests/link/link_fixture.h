// Shared set-up for the link tests: the host surface registered, a fresh settings table,
// message boxes captured, the link's waits at their defaults.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "link/ssocket.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "support/fake_server.h"

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::registerSurface();  // runs once per process
        settings = rt::newHash();
        rt::declarePublic("oMain", settings);
        kit::setMessageHook([this](const std::string& title, const std::string& text) {
            boxes.emplace_back(title, text);
        });
        net::setTiming({});
    }
    void TearDown() override {
        kit::setMessageHook(nullptr);
        net::setTiming({});
    }

    // A new object connected to the server.
    rt::ObjectRef connectTo(const test::FakeServer& server) {
        rt::ObjectRef s = net::newSocket();
        net::connect(s, server.port(), "127.0.0.1");
        return s;
    }

    // The exit code when `body` ends the program, nothing when it returns.
    static std::optional<int> quitCode(const std::function<void()>& body) {
        try {
            body();
        } catch (const rt::Quit& q) {
            return q.code;
        }
        return std::nullopt;
    }

    rt::HashRef settings;
    std::vector<std::pair<std::string, std::string>> boxes;  // title, text
};
