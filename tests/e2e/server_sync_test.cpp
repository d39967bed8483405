// The reference server's module and image commands, answered from its data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "commands.h"
#include "link/frame.h"
#include "store.h"
#include "sync_files.h"

namespace {

namespace fs = std::filesystem;

class ServerSync : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process id only; the tests in one process run one after another,
        // and SetUp clears the folder first.
        dir_ = fs::temp_directory_path() / ("tarvelino-sync-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "modules");
        fs::create_directories(dir_ / "images" / "sub");
        // The contents include a NUL byte, so the string is built with an explicit length of 6; a
        // plain literal would stop at the NUL.
        put("modules/b.hrb", std::string("\xC0HRB\0\x01", 6));
        put("modules/a.hrb", "");
        put("images/logo.png", "PNGDATA");
        // The secret file sits at the top of the data folder, outside modules and images, so any
        // request that reaches it by a relative path must come back empty.
        put("secret.txt", "not to be served");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string answer(const std::string& request) {
        auto r = server::syncAnswer(dir_.string(), request);
        return r ? *r : "<none>";
    }

    fs::path dir_;
};

TEST_F(ServerSync, ListsNameAndMd5PerFileInNameOrder) {
    // One line per module, each ending in CRLF, sorted by name: a.hrb comes before b.hrb even
    // though b.hrb was written first.
    EXPECT_EQ(answer("GMU003-/XHB/122-Linux 6.1"),
              "a.hrb d41d8cd98f00b204e9800998ecf8427e\r\n"
              "b.hrb c29cfd95e7d06a58764e239844a29c50\r\n");
    // Folders are not listed.
    EXPECT_EQ(answer("PNG001"), "logo.png 0b75926ab9a9f9fe7d6008245c09352e\r\n");
}

TEST_F(ServerSync, ServesFilesByPlainNameOnly) {
    EXPECT_EQ(answer("GNMb.hrb"), std::string("\xC0HRB\0\x01", 6));
    EXPECT_EQ(answer("UIM001logo.png"), "PNGDATA");
    // Names with a parent step under either separator, a folder, an empty name and a missing file
    // all get an empty reply.
    for (const char* request : {"GNM../secret.txt", "UIM001../secret.txt", "UIM001sub", "GNM",
                                "GNMmissing.hrb", "UIM001..", "GNM..\\secret.txt"})
        EXPECT_EQ(answer(request), "") << request;
    // "GMO" is not a request syncAnswer handles, so it gets no answer at all.
    EXPECT_EQ(answer("GMO"), "<none>");
}

TEST_F(ServerSync, CommandsRouteTheRequests) {
    server::Store store((dir_ / "central.db").string());
    server::Options options;
    options.dataDir = dir_.string();
    server::Commands commands(store, options);
    EXPECT_EQ(commands.answer("UIM001logo.png"), "PNGDATA");
    EXPECT_EQ(commands.answer("PNG001"), answer("PNG001"));
}

// One connection's fetches reuse its buffers: a smaller file after a larger one, a refused
// name and an empty file each get their own reply, the same line as the usual answer path.
TEST_F(ServerSync, FilesFetchedInTurnKeepNothingOfTheOneBefore) {
    // The fixed seed 7 makes the 300000 random bytes the same on every run.
    std::mt19937 engine(7);
    std::string big(300000, '\0');
    for (char& c : big) c = static_cast<char>(engine());
    put("modules/0big.hrb", big);
    server::Store store((dir_ / "central.db").string());
    server::Options options;
    options.dataDir = dir_.string();
    server::Commands commands(store, options);
    // kept is reused for every fetch below, so a short reply that follows the big file has to
    // carry none of the big file's bytes.
    server::FileBuffers kept;
    const std::pair<const char*, std::string> fetches[] = {
        {"GNM0big.hrb", big}, {"UIM001logo.png", "PNGDATA"}, {"GNM../secret.txt", ""},
        {"GNM0big.hrb", big}, {"GNMa.hrb", ""},          {"GNMb.hrb", std::string("\xC0HRB\0\x01", 6)},
    };
    for (const auto& [request, bytes] : fetches) {
        SCOPED_TRACE(request);
        std::optional<std::string_view> line = commands.fileFrame(request, kept);
        ASSERT_TRUE(line.has_value());
        // The framed line must equal, byte for byte, what frame() builds from answer() for the
        // same request.
        EXPECT_TRUE(*line == commands.frame(request, commands.answer(request)));
        EXPECT_EQ(net::replyText(*line), bytes);
    }
    // A listing request is not a file fetch, so fileFrame returns nothing for it.
    EXPECT_EQ(commands.fileFrame("PNG001", kept), std::nullopt);
    // The list's checksums, read one file after another, likewise.
    EXPECT_NE(answer("GMU003-/XHB/122-Linux").find("b.hrb c29cfd95e7d06a58764e239844a29c50\r\n"),
              std::string::npos);
}

}  // namespace
