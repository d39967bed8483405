// A fresh working folder for table tests; every work area is closed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "rt/registry.h"
#include "rt/table.h"

class TableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rt::registerSurface(); }
    void SetUp() override {
        char tmpl[] = "/tmp/tables.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        rt::setNetErr(false);
    }
    void TearDown() override {
        rt::dbCloseAll();
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};
