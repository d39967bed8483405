// The update check, the chunked download with its resume file, and the hand-over.
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "rt/error.h"
#include "update/selfupdate_fixture.h"

namespace updtest {
namespace {

constexpr size_t kSize = 10000;
constexpr size_t kChunk = 1000;

std::optional<int> quitCode(const std::function<void()>& body) {
    try {
        body();
    } catch (const rt::Quit& q) {
        return q.code;
    }
    return std::nullopt;
}

TEST_F(UpdateTest, AnInstalledVersionShowsNoDialogAndDownloadsNothing) {
    UpdateServer srv("7.1", payload(kSize), kChunk);
    connect(srv.server);
    rt::writeTextFile("finish.7.1", update::kMarkerText);
    bool timerEnded = false;
    update::systemUpdate({[&] { timerEnded = true; }, {}});
    EXPECT_TRUE(timerEnded);
    EXPECT_EQ(update::currentDialog(), nullptr);
    EXPECT_EQ(srv.server.texts(), (std::vector<std::string>{"GVT"}));
    EXPECT_FALSE(fs::exists("tarvelino.7.1"));
}

TEST_F(UpdateTest, AVersionThatIsNotAPlainNameOffersNoUpdate) {
    for (const char* v : {"", ".", "..", "../7.1", "a/b", "..\\up"}) {
        SCOPED_TRACE(v);
        UpdateServer srv(v, payload(kSize), kChunk);
        connect(srv.server);
        update::systemUpdate({});
        EXPECT_EQ(update::currentDialog(), nullptr);
        update::processUpdate({}, v);
        EXPECT_EQ(srv.server.texts(), (std::vector<std::string>{"GVT"}));
        EXPECT_TRUE(fs::is_empty(dir));
    }
    EXPECT_TRUE(update::plainVersion("7.00.01"));
}

TEST_F(UpdateTest, InterruptedRunsResumeAtTheOffsetReachedAndTheLastOneHandsOver) {
    const std::string bytes = payload(kSize);
    UpdateServer srv("7.2", bytes, kChunk);
    using Cut = UpdateServer::Cut;
    struct Run {
        int chunks;
        Cut cut;
        std::vector<long long> asked;
        const char* resume;
    } runs[] = {
        {3, Cut::Zero, {0, 1000, 2000, 3000}, "      3000\x1A"},
        {2, Cut::HangUp, {3000, 4000, 5000}, "      5000\x1A"},
        // Fewer data bytes than announced: the offset stays where it was.
        {1, Cut::Short, {5000, 6000}, "      6000\x1A"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.resume);
        srv.nextRun(r.chunks, r.cut);
        connect(srv.server);
        EXPECT_FALSE(quitCode([] { update::processUpdate({}, "7.2"); }));
        EXPECT_EQ(srv.offsets(), r.asked);
        EXPECT_EQ(read("resumen.7.2"), r.resume);
        EXPECT_FALSE(fs::exists("finish.7.2"));
    }
    EXPECT_TRUE(started.empty());

    srv.nextRun(1000);
    connect(srv.server);
    bool splashClosed = false;
    EXPECT_EQ(quitCode([&] { update::processUpdate({{}, [&] { splashClosed = true; }}, "7.2"); }), 0);
    EXPECT_EQ(srv.offsets(), (std::vector<long long>{6000, 7000, 8000, 9000, 10000}));
    EXPECT_TRUE(splashClosed);
    EXPECT_EQ(read("tarvelino.7.2"), bytes);
    EXPECT_FALSE(fs::exists("resumen.7.2"));
    EXPECT_EQ(read("finish.7.2"), "Listo el pollo\x1A");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].args, (std::vector<std::string>{"rename", "10000"}));
    fs::path copy = started[0].program;
    EXPECT_EQ(copy.parent_path(), dir);
    EXPECT_EQ(copy.filename().string().size(), 8u);
    EXPECT_EQ(read(copy), bytes);
    EXPECT_TRUE((fs::status(copy).permissions() & fs::perms::owner_exec) != fs::perms::none);

    // The marker now stands: a later start asks for the version only.
    connect(srv.server);
    size_t before = srv.server.requestCount();
    update::systemUpdate({});
    EXPECT_EQ(update::currentDialog(), nullptr);
    EXPECT_EQ(srv.server.requestCount(), before + 1);
}

// A chunk is written while the next one is fetched; a write that fails must still leave the
// resume file at the last chunk written whole, never past it.
TEST_F(UpdateTest, AFailedWriteEndsTheRunAtTheLastChunkWrittenWhole) {
    const std::string bytes = payload(kSize);
    UpdateServer srv("7.8", bytes, kChunk);
    connect(srv.server);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2500;  // the third chunk's write fails halfway
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_FALSE(quitCode([] { update::processUpdate({}, "7.8"); }));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(read("resumen.7.8"), "      2000\x1A");
    EXPECT_FALSE(fs::exists("finish.7.8"));

    srv.nextRun(1000);
    connect(srv.server);
    EXPECT_EQ(quitCode([] { update::processUpdate({}, "7.8"); }), 0);
    ASSERT_FALSE(srv.offsets().empty());
    EXPECT_EQ(srv.offsets().front(), 2000);
    EXPECT_EQ(read("tarvelino.7.8"), bytes);
}

TEST_F(UpdateTest, AResumeFileWithoutItsDownloadStartsAfresh) {
    const std::string bytes = payload(kSize);
    UpdateServer srv("7.3", bytes, kChunk);
    rt::writeTextFile("resumen.7.3", "      4000");
    // A download longer than the offset reached keeps only the bytes before it.
    for (bool withDownload : {false, true}) {
        SCOPED_TRACE(withDownload);
        if (withDownload) {
            rt::writeFile("tarvelino.7.3", bytes.substr(0, 4000) + std::string(9000, 'x'));
            rt::writeTextFile("resumen.7.3", "      4000");
        }
        srv.nextRun(2);
        connect(srv.server);
        update::processUpdate({}, "7.3");
        long long from = withDownload ? 4000 : 0;
        EXPECT_EQ(srv.offsets(), (std::vector<long long>{from, from + 1000, from + 2000}));
        EXPECT_EQ(read("tarvelino.7.3"), bytes.substr(0, from + 2000));
        fs::remove("resumen.7.3");
    }
}

TEST_F(UpdateTest, ADownloadThatIsNotTheAnnouncedSizeIsNeverStarted) {
    const std::string bytes = payload(kSize);
    // The server announces one byte more than it serves: the download stops short.
    UpdateServer srv("7.4", bytes, kChunk);
    srv.announced = kSize + 1;
    connect(srv.server);
    EXPECT_FALSE(quitCode([] { update::processUpdate({}, "7.4"); }));
    EXPECT_EQ(read("resumen.7.4"), "     10000\x1A");
    EXPECT_FALSE(fs::exists("finish.7.4"));
    EXPECT_TRUE(started.empty());

    // A complete download whose file is not the size given: marker written, nothing started.
    rt::writeFile("tarvelino.7.5", bytes.substr(0, kSize - 1));
    EXPECT_FALSE(update::handOver("7.5", kSize));
    EXPECT_TRUE(fs::exists("finish.7.5"));
    EXPECT_TRUE(started.empty());

    // An empty update is never complete.
    UpdateServer empty("7.6", "", kChunk);
    connect(empty.server);
    EXPECT_FALSE(quitCode([] { update::processUpdate({}, "7.6"); }));
    EXPECT_FALSE(fs::exists("finish.7.6"));
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdateTest, TheDialogShowsTheProgressAndStaysAfterAnIncompleteDownload) {
    UpdateServer srv("7.7", payload(kSize), kChunk);
    srv.nextRun(5);
    connect(srv.server);
    update::systemUpdate({});
    update::UpdateDialog* d = update::currentDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->window.title(), "Actualizando el sistema");
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(d->window.gtk())));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d->window.gtk())));
    EXPECT_EQ(d->upper.text(), "");
    EXPECT_EQ(d->lower.text(), "Actualizando...");
    EXPECT_EQ(d->bar.fraction(), 0);
    // The download waits for the dialog's timer.
    EXPECT_EQ(srv.server.requestCount(), 1u);
    ASSERT_TRUE(support::pumpUntil([&] { return !d->timer->enabled(); }, 5000));
    EXPECT_EQ(srv.offsets().size(), 6u);
    EXPECT_TRUE(d->open);
    EXPECT_DOUBLE_EQ(d->bar.fraction(), 0.5);
    EXPECT_EQ(d->upper.text().substr(0, 15), " 50% completo  ");
    EXPECT_EQ(d->lower.text().substr(0, 9), "Estimado ");
    // A close request ends the dialog.
    d->window.close();
    EXPECT_FALSE(d->open);
}

TEST(UpdateTexts, ProgressTextsFromBytesTotalAndTime) {
    struct Case {
        long long d, total;
        double elapsed;
        const char* lower;
        const char* upper;
    } cases[] = {
        {512000, 1024000, 10, "Estimado 00:00:20 transcurrido 00:00:10", " 50% completo  50.00 Kb. p/s"},
        {1000, 1000, 0, "Estimado 00:00:00 transcurrido 00:00:00", "100% completo  0.00 Kb. p/s"},
        {1, 3, 3725, "Estimado 03:06:15 transcurrido 01:02:05", " 33% completo  0.00 Kb. p/s"},
        {2, 3, 1, "Estimado 00:00:01 transcurrido 00:00:01", " 67% completo  0.00 Kb. p/s"},
        {10240000, 20480000, 0.5, "Estimado 00:00:01 transcurrido 00:00:00",
         " 50% completo  20000.00 Kb. p/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        update::Progress p = update::progressTexts(c.d, c.total, c.elapsed);
        EXPECT_EQ(p.lower, c.lower);
        EXPECT_EQ(p.upper, c.upper);
        EXPECT_DOUBLE_EQ(p.fraction, double(c.d) / double(c.total));
    }
    EXPECT_EQ(update::chunkRequest(123456), "005update/tarvelino#123456");
    EXPECT_EQ(update::sizeQuery(), "{|| FileSize( 'update/tarvelino' )}");
}

// Counts and offsets the server or an earlier run wrote. Found by fuzzing: a resume file of 36
// digits (or a size or chunk count out of range) was a number converted to a 64-bit count that
// cannot hold it.
TEST(UpdateTexts, CountsOutOfRangeAreNoCount) {
    const std::pair<const char*, long long> cases[] = {
        {"      4000\x1A", 4000}, {"12.9", 12}, {"-3", -3}, {"abc", 0}, {"", 0},
        {"555555555555555555555555555555555555", -1}, {"-555555555555555555555555555555", -1},
        {"9000000000000000000", 9000000000000000000LL}, {"9300000000000000000", -1},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(update::countIn(text), want) << text;
}

TEST_F(UpdateTest, AResumeFileOutOfRangeStartsAfresh) {
    const std::string bytes = payload(kSize);
    UpdateServer srv("7.9", bytes, kChunk);
    rt::writeFile("tarvelino.7.9", bytes.substr(0, 3000));
    rt::writeTextFile("resumen.7.9", "555555555555555555555555555555555555");
    srv.nextRun(1);
    connect(srv.server);
    update::processUpdate({}, "7.9");
    EXPECT_EQ(srv.offsets(), (std::vector<long long>{0, 1000}));
    EXPECT_EQ(read("tarvelino.7.9"), bytes.substr(0, 1000));
}

}  // namespace
}  // namespace updtest
