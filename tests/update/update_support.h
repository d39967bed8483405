// Shared set-up for the synchronisation tests: a private working directory with the folders
// the passes use, file helpers, and a scripted server answering by request text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace update_test {

class WorkDir {
public:
    WorkDir() : old_(std::filesystem::current_path()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sync-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
        std::filesystem::create_directory("modulos");
        std::filesystem::create_directory("icons");
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

inline void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

inline std::optional<std::string> get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files in a folder, hidden ones included (a temporary file left behind would show here).
inline std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Answers requests from a table; a request it has no answer for gets no reply.
struct Replies {
    std::map<std::string, std::string> answers;
    std::vector<std::string> requests;

    std::optional<std::string> operator()(const std::string& request) {
        requests.push_back(request);
        auto it = answers.find(request);
        if (it == answers.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace update_test

#include "rt/registry.h"

namespace update_test {

// Replaces a public function for the scope; the earlier one comes back afterwards (a name that
// had none is left doing nothing).
class FakeFunction {
public:
    FakeFunction(std::string name, rt::Fn fn) : name_(std::move(name)) {
        if (const rt::FunctionEntry* e = rt::findFunction(name_)) saved_ = e->fn;
        rt::defineFunction(name_, std::move(fn));
    }
    ~FakeFunction() {
        rt::defineFunction(name_, saved_ ? saved_ : [](rt::Args&) -> rt::Value { return {}; });
    }

private:
    std::string name_;
    rt::Fn saved_;
};

}  // namespace update_test
