// Helpers for the start-up tests: a private working directory, small files in it, and public
// functions replaced for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "rt/error.h"
#include "rt/registry.h"

namespace startup_test {

// Runs the test inside a fresh temporary directory and returns to the old one afterwards.
class WorkDir {
public:
    WorkDir() : old_(std::filesystem::current_path()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "startup-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

inline void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

// Replaces a public function for the scope; the earlier one comes back afterwards. A name that
// had none is left answering like an undefined function.
class FakeFunction {
public:
    FakeFunction(std::string name, rt::Fn fn) : name_(std::move(name)) {
        if (const rt::FunctionEntry* e = rt::findFunction(name_)) {
            saved_ = e->fn;
            module_ = e->module;
        }
        rt::defineFunction(name_, std::move(fn));
    }
    ~FakeFunction() {
        if (saved_) {
            rt::defineFunction(name_, saved_, module_);
            return;
        }
        std::string name = name_;
        rt::defineFunction(name_, [name](rt::Args&) -> rt::Value {
            rt::ErrorSpec e;
            e.genCode = rt::EG_NOFUNC;
            e.subCode = 1001;
            e.description = "Undefined function";
            e.operation = rt::upper(name);
            return rt::raiseValue(e);
        });
    }

private:
    std::string name_;
    rt::Fn saved_;
    std::string module_;
};

// Installs an error block that records each error's description and answers with `answer`;
// the earlier block comes back afterwards.
class RecordErrors {
public:
    explicit RecordErrors(rt::Value answer = {}) {
        saved_ = rt::setErrorBlock(rt::newBlock([this, answer](rt::Args& a) -> rt::Value {
            const rt::ObjectRef& err = a.at(0).object();
            descriptions.push_back(rt::describe(err));
            return answer;
        }));
    }
    ~RecordErrors() { rt::setErrorBlock(saved_); }
    std::vector<std::string> descriptions;

private:
    rt::Value saved_;
};

}  // namespace startup_test
