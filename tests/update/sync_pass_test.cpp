// The rules of a synchronisation pass: what is fetched, what is written and what is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/crypt.h"
#include "update/sync_pass.h"
#include "update_support.h"

using update_test::get;
using update_test::listing;
using update_test::put;
using update_test::Replies;

namespace {

// The tests below show kModules files stored enciphered and kImages files stored as received. Each
// spec names a folder, its stored list file, the list request and the fetch prefix.
const update::PassSpec kImages{"icons", "MD5", "PNG001", "UIM001", false};
const update::PassSpec kModules{"modulos", "X1.2.2.MD5", "GMU", "GNM", true};

// Runs one pass against a recording table server. steps collects (k, n) after each fetch;
// announced keeps the total given to begin.
struct Pass {
    Replies server;
    std::vector<std::pair<int, int>> steps;  // (k, n) after each fetch
    int announced = 0;                       // n given to begin, 0 when not called

    // runPass returns false when the list request gets no reply (see ListReplies).
    bool run(const update::PassSpec& spec = kImages) {
        update::PassProgress progress;
        progress.begin = [this](int n) { announced = n; };
        progress.fetched = [this](int k, int n) { steps.emplace_back(k, n); };
        return update::runPass(
            spec, [this](const std::string& r) { return server(r); }, &progress);
    }
    // The fetch requests, in order.
    std::vector<std::string> fetches(const std::string& prefix = "UIM001") const {
        std::vector<std::string> out;
        // rfind(prefix, 0) == 0 is a starts-with test, and the prefix is then cut off, e.g.
        // "UIM001a.png" gives "a.png".
        for (const auto& r : server.requests)
            if (r.rfind(prefix, 0) == 0) out.push_back(r.substr(prefix.size()));
        return out;
    }
};

// stored as an empty string means a stored list holding only the end byte; nullptr means no stored
// list file at all.
struct DecisionCase {
    const char* what;
    const char* stored;  // nullptr: no stored list
    const char* list;    // the server's list
    std::vector<const char*> onDisk;
    std::vector<std::string> fetched;
};

class FetchDecision : public ::testing::TestWithParam<DecisionCase> {};

// Every name a case can list is answered with "new", so only the fetch decision decides which
// requests go out.
TEST_P(FetchDecision, FetchesExactlyWhatChangedOrIsMissing) {
    update_test::WorkDir dir;
    const DecisionCase& c = GetParam();
    // The stored list gets the trailing 0x1A end byte, as a pass writes it.
    if (c.stored) put("icons/MD5", std::string(c.stored) + "\x1A");
    for (const char* f : c.onDisk) put(std::string("icons/") + f, "old");
    Pass pass;
    pass.server.answers["PNG001"] = c.list;
    for (const char* n : {"a.png", "b.png", "a.hrb", "x.png"})
        pass.server.answers[std::string("UIM001") + n] = "new";
    ASSERT_TRUE(pass.run());
    EXPECT_EQ(pass.fetches(), c.fetched) << c.what;
}

// A file is fetched when it is missing on disk or when its stored checksum does not begin with the
// server's. So server "abc" against stored "abcdef" counts as unchanged, and "abcdef" against
// "abc" is fetched. An empty server checksum matches anything. The stored entry is the first line
// whose name begins with the listed name, so "a.hrb2 X" is used for a.hrb. Lines split at CRLF
// only, so b.png after a lone LF is never its own entry.
INSTANTIATE_TEST_SUITE_P(
    Rules, FetchDecision,
    ::testing::Values(
        DecisionCase{"no checksum, file present", "", "a.png\r\n", {"a.png"}, {}},
        DecisionCase{"no checksum, file missing", "", "a.png\r\n", {}, {"a.png"}},
        DecisionCase{"no checksum, blank after the name", "a.png X", "a.png \r\n", {"a.png"}, {}},
        DecisionCase{"prefix match takes the first stored line (X vs Z differ)",
                     "a.hrb2 X\r\na.hrb Z", "a.hrb Z\r\n", {"a.hrb"}, {"a.hrb"}},
        DecisionCase{"prefix match takes the first stored line (X vs X agree)",
                     "a.hrb2 X\r\na.hrb Y", "a.hrb X\r\n", {"a.hrb"}, {}},
        DecisionCase{"server abc, stored abcdef", "a.png abcdef", "a.png abc", {"a.png"}, {}},
        DecisionCase{"server abcdef, stored abc", "a.png abc", "a.png abcdef", {"a.png"},
                     {"a.png"}},
        DecisionCase{"present on disk, not in the stored list", "b.png 1", "a.png 1", {"a.png"},
                     {"a.png"}},
        DecisionCase{"present, not stored, empty server checksum", "b.png 1", "a.png",
                     {"a.png"}, {}},
        DecisionCase{"missing although the checksums agree", "a.png 1", "a.png 1", {}, {"a.png"}},
        DecisionCase{"no stored list: every listed file", nullptr, "a.png 1\r\nb.png 2",
                     {"a.png", "b.png"}, {"a.png", "b.png"}},
        DecisionCase{"a tab separates like blanks", "a.png 1", "a.png\t1\r\nb.png\t2",
                     {"a.png", "b.png"}, {"b.png"}},
        DecisionCase{"blank lines are ignored", "a.png 1", "\r\n  \r\na.png 1\r\n\r\n", {"a.png"},
                     {}},
        DecisionCase{"a lone LF is part of the line: checksum 1b.png 2", "a.png 1b.png 2",
                     "a.png 1\nb.png 2", {"a.png", "b.png"}, {}},
        DecisionCase{"unchanged entries are left alone", "a.png 1\r\nb.png 2",
                     "a.png 1\r\nb.png 3\r\n", {"a.png", "b.png"}, {"b.png"}}));

// The name runs up to the first blank, and the checksum is the rest with trailing blanks trimmed.
// A leading blank leaves the name empty, and a line with no blank at all gives an empty name with
// the whole line as checksum.
TEST(SyncLine, NameAndChecksum) {
    struct Case {
        std::string line;
        std::string name, sum;
    };
    const std::string full(79, 'z');
    for (const Case& c : std::vector<Case>{
             {"a.png abc", "a.png", "abc"},
             {"a.png    abc   ", "a.png", "abc"},
             {"a.png", "a.png", ""},
             {"a.png abc def", "a.png", "abc def"},
             {" a.png abc", "", "a.png abc"},
             {full, "", full},
         }) {
        // Each case must be at most 79 characters, or 79 - size would wrap around; the padding is
        // the trailing blank run the parser must trim.
        update::SyncEntry e = update::parseListLine(c.line + std::string(79 - c.line.size(), ' '));
        EXPECT_EQ(e.name, c.name) << c.line;
        EXPECT_EQ(e.checksum, c.sum) << c.line;
    }
    // The stored side: a line without a blank has an empty name part and gives its whole text.
    EXPECT_EQ(update::storedChecksum({"a.png"}, "a.png"), "");
    EXPECT_EQ(update::storedChecksum({"a.png"}, ""), "a.png");
    // The lookup name is matched as a prefix: "a" finds the line named "ab".
    EXPECT_EQ(update::storedChecksum({"x 1", "ab 2"}, "a"), "2");
}

TEST(SyncNames, OnlyPlainFileNamesBecomeFiles) {
    for (const char* ok : {"a.png", "maintarv.hrb", "..a", "a..", ".hidden"})
        EXPECT_TRUE(update::plainFileName(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd", "a\\b", "..\\x"})
        EXPECT_FALSE(update::plainFileName(bad)) << bad;
    // The explicit length keeps the zero byte inside the name.
    EXPECT_FALSE(update::plainFileName(std::string("a\0b", 3)));
}

// Unsafe entries are neither counted (announced is 1) nor requested nor written anywhere.
TEST(SyncPass, UnsafeNamesAreNeverRequestedNorWritten) {
    update_test::WorkDir dir;
    Pass pass;
    pass.server.answers["PNG001"] = "../evil.png 1\r\nsub/x.png 2\r\n.. 3\r\n. 4\r\nok.png 5";
    pass.server.answers["UIM001ok.png"] = "fine";
    ASSERT_TRUE(pass.run());
    EXPECT_EQ(pass.fetches(), std::vector<std::string>{"ok.png"});
    EXPECT_EQ(pass.announced, 1);
    // From the working directory, icons/../evil.png would land here as evil.png.
    EXPECT_FALSE(std::filesystem::exists("evil.png"));
    // The full listing also shows that no temporary file was left in the folder.
    EXPECT_EQ(listing("icons"), (std::vector<std::string>{"MD5", "ok.png"}));
}

TEST(SyncPass, WritesImagesAsReceivedModulesEnciphered) {
    update_test::WorkDir dir;
    // The explicit lengths keep the embedded zero bytes.
    const std::string image("\x89PNG\r\n\x1A\n\0\x01", 10);
    const std::string module("\xC0HRB\x03\x00payload", 12);
    Pass pass;
    pass.server.answers["PNG001"] = "i.png 1\r\n";
    pass.server.answers["UIM001i.png"] = image;
    pass.server.answers["GMU"] = "m.hrb 1\r\n";
    pass.server.answers["GNMm.hrb"] = module;
    ASSERT_TRUE(pass.run(kImages));
    ASSERT_TRUE(pass.run(kModules));
    EXPECT_EQ(get("icons/i.png"), image);
    std::string stored = *get("modulos/m.hrb");
    // Enciphering keeps the size but changes the bytes; decrypting with the module key restores
    // them.
    EXPECT_EQ(stored.size(), module.size());
    EXPECT_NE(stored, module);
    EXPECT_EQ(rt::hbDecrypt(stored, rt::moduleKey()), module);
    // The stored lists: the text received, byte for byte, and one end byte.
    EXPECT_EQ(get("icons/MD5"), "i.png 1\r\n\x1A");
    EXPECT_EQ(get("modulos/X1.2.2.MD5"), "m.hrb 1\r\n\x1A");
    EXPECT_EQ(listing("icons"), (std::vector<std::string>{"MD5", "i.png"}));
}

TEST(SyncPass, ListReplies) {
    update_test::WorkDir dir;
    put("icons/MD5", "keep 1\x1A");
    put("icons/old.png", "old");
    {   // No reply: nothing fetched, the stored list untouched.
        Pass pass;
        // With no reply to the list request, runPass returns false and only that one request went
        // out.
        EXPECT_FALSE(pass.run());
        EXPECT_EQ(pass.server.requests, std::vector<std::string>{"PNG001"});
        EXPECT_EQ(get("icons/MD5"), "keep 1\x1A");
    }
    {   // An empty list: nothing fetched, nothing deleted, the stored list emptied.
        Pass pass;
        pass.server.answers["PNG001"] = "";
        EXPECT_TRUE(pass.run());
        EXPECT_EQ(pass.server.requests.size(), 1u);
        // An empty list has nothing to fetch, so begin is never called.
        EXPECT_EQ(pass.announced, 0);
        EXPECT_EQ(get("icons/MD5"), "\x1A");
        EXPECT_EQ(get("icons/old.png"), "old");
    }
}

// An empty reply is still a reply and overwrites the file, unlike a fetch that gets no reply.
TEST(SyncPass, EmptyFetchReplyWritesEmptyFile) {
    update_test::WorkDir dir;
    put("icons/e.png", "old");
    Pass pass;
    pass.server.answers["PNG001"] = "e.png 2";
    pass.server.answers["UIM001e.png"] = "";
    ASSERT_TRUE(pass.run());
    EXPECT_EQ(get("icons/e.png"), "");
}

// b.png's fetch gets no reply, so the old file stays and b.png is left out of the new stored list.
// The next run therefore fetches it again.
TEST(SyncPass, FetchWithoutReplyKeepsOldFileAndIsFetchedAgainNextTime) {
    update_test::WorkDir dir;
    put("icons/MD5", "a.png 1\r\nb.png 1\r\nc.png 1\x1A");
    for (const char* f : {"icons/a.png", "icons/b.png", "icons/c.png"}) put(f, "old");
    Pass first;
    first.server.answers["PNG001"] = "a.png 2\r\nb.png 2\r\nc.png 2\r\n";
    first.server.answers["UIM001a.png"] = "A2";
    first.server.answers["UIM001c.png"] = "C2";  // b.png gets no reply
    ASSERT_TRUE(first.run());
    EXPECT_EQ(get("icons/a.png"), "A2");
    EXPECT_EQ(get("icons/b.png"), "old");
    EXPECT_EQ(get("icons/c.png"), "C2");
    EXPECT_EQ(get("icons/MD5"), "a.png 2\r\nc.png 2\r\n\x1A");
    // k counts every attempted fetch, the unanswered one included, so the last step is (3, 3).
    EXPECT_EQ(first.steps.back(), std::make_pair(3, 3));

    Pass next;
    next.server.answers = first.server.answers;
    next.server.answers["UIM001b.png"] = "B2";
    ASSERT_TRUE(next.run());
    EXPECT_EQ(next.fetches(), std::vector<std::string>{"b.png"});
    EXPECT_EQ(get("icons/b.png"), "B2");
    // Once b.png arrives, the stored list is again the received text plus the end byte.
    EXPECT_EQ(get("icons/MD5"), "a.png 2\r\nb.png 2\r\nc.png 2\r\n\x1A");
}

// Each listed line is counted. A changed duplicate is fetched twice; a duplicate that was only
// missing is fetched once, because the first fetch creates the file and the checksums agree. The
// skipped line adds no step, so the bar ends at 1/2.
TEST(SyncPass, SameImageTwice) {
    {   // Changed: counted twice and fetched twice.
        update_test::WorkDir dir;
        put("icons/MD5", "d.png 1\x1A");
        put("icons/d.png", "old");
        Pass pass;
        pass.server.answers["PNG001"] = "d.png 2\r\nd.png 2";
        pass.server.answers["UIM001d.png"] = "new";
        ASSERT_TRUE(pass.run());
        EXPECT_EQ(pass.fetches(), (std::vector<std::string>{"d.png", "d.png"}));
        EXPECT_EQ(pass.steps, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    }
    {   // Only missing: counted twice, fetched once, the bar ends at 1/2.
        update_test::WorkDir dir;
        put("icons/MD5", "d.png 1\x1A");
        Pass pass;
        pass.server.answers["PNG001"] = "d.png 1\r\nd.png 1";
        pass.server.answers["UIM001d.png"] = "new";
        ASSERT_TRUE(pass.run());
        EXPECT_EQ(pass.announced, 2);
        EXPECT_EQ(pass.fetches(), std::vector<std::string>{"d.png"});
        EXPECT_EQ(pass.steps, (std::vector<std::pair<int, int>>{{1, 2}}));
    }
}

// With nothing to fetch, begin is not called and no step is reported.
TEST(SyncPass, NothingToFetchAnnouncesNothing) {
    update_test::WorkDir dir;
    put("icons/MD5", "a.png 1\x1A");
    put("icons/a.png", "same");
    Pass pass;
    pass.server.answers["PNG001"] = "a.png 1";
    ASSERT_TRUE(pass.run());
    EXPECT_EQ(pass.announced, 0);
    EXPECT_TRUE(pass.steps.empty());
    EXPECT_EQ(get("icons/a.png"), "same");
}

// A directory where the file should go makes the write fail. That entry is skipped and left out of
// the stored list, while z.png is still written.
TEST(SyncPass, FileThatCannotBeWrittenIsPassedOver) {
    update_test::WorkDir dir;
    std::filesystem::create_directory("icons/folder.png");  // in the way of the new file
    Pass pass;
    pass.server.answers["PNG001"] = "folder.png 1\r\nz.png 1";
    pass.server.answers["UIM001folder.png"] = "x";
    pass.server.answers["UIM001z.png"] = "z";
    ASSERT_TRUE(pass.run());
    EXPECT_TRUE(std::filesystem::is_directory("icons/folder.png"));
    EXPECT_EQ(get("icons/z.png"), "z");
    EXPECT_EQ(listing("icons"), (std::vector<std::string>{"MD5", "folder.png", "z.png"}));
    // Not called current: the next start tries again.
    EXPECT_EQ(get("icons/MD5"), "z.png 1\x1A");
}

}  // namespace
