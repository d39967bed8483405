// The update check, the chunked download with its resume file, and the hand-over.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "link/frame.h"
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
    // Nothing is asked for past the announced size.
    EXPECT_EQ(srv.offsets(), (std::vector<long long>{6000, 7000, 8000, 9000}));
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

// While a chunk is awaited, the resume file already holds the offset of every chunk before it:
// a station ended at that moment resumes at exactly that offset.
TEST_F(UpdateTest, TheResumeFileIsUpToDateWhileTheNextChunkIsAwaited) {
    const std::string bytes = payload(kSize);
    std::mutex mu;
    std::vector<std::pair<long long, std::string>> seen;  // offset asked, resume file then
    test::FakeServer server;
    server.setHandler([&](const test::Request& r) {
        const std::string text = r.text.value_or("");
        if (text == update::sizeQuery()) return test::Action::framed(std::to_string(kSize));
        const std::string prefix = "005update/tarvelino#";
        if (text.rfind(prefix, 0) != 0) return test::Action::framed("ERROR");
        const long long at = std::stoll(text.substr(prefix.size()));
        // Give the station a moment to record the chunk before this one.
        const std::string want = rt::padL(std::to_string(at), 10) + "\x1A";
        std::string resume;
        for (int i = 0; i < 300; ++i) {
            std::error_code ec;
            if (fs::exists("resumen.7.9", ec)) resume = rt::readFile("resumen.7.9");
            if (at == 0 || resume == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        {
            std::lock_guard<std::mutex> l(mu);
            seen.emplace_back(at, resume);
        }
        if (at >= static_cast<long long>(kSize)) return test::Action::framed(rt::padL("0", 8));
        return test::Action::framed(chunkReply(bytes.substr(static_cast<size_t>(at), kChunk)));
    });
    connect(server);
    EXPECT_EQ(quitCode([] { update::processUpdate({}, "7.9"); }), 0);
    ASSERT_EQ(seen.size(), kSize / kChunk);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].second, rt::padL(std::to_string(seen[i].first), 10) + "\x1A") << seen[i].first;
    EXPECT_EQ(read("tarvelino.7.9"), bytes);
}

// The refresh after a chunk runs between two exchanges: a timer that makes its own exchange
// then gets its own reply, and the download its chunks.
TEST_F(UpdateTest, ATimerRunByTheRefreshMakesItsExchangeBetweenChunks) {
    const std::string bytes = payload(kSize);
    UpdateServer srv("7.10", bytes, kChunk);
    connect(srv.server);
    std::vector<std::string> seen;
    guint id = g_timeout_add(
        0,
        [](gpointer p) -> gboolean {
            rt::ObjectRef s = rt::publicVar("oSocket").object();
            net::send(s, "GVT");
            static_cast<std::vector<std::string>*>(p)->push_back(net::receive(s).value_or("<none>"));
            return TRUE;
        },
        &seen);
    EXPECT_EQ(quitCode([] { update::processUpdate({}, "7.10"); }), 0);
    g_source_remove(id);
    EXPECT_FALSE(seen.empty());
    for (const std::string& s : seen) EXPECT_EQ(s, "7.10");
    EXPECT_EQ(read("tarvelino.7.10"), bytes);
}

// The server chooses the chunk length: a download begun from a server that sends 1 MB chunks
// goes on from one that sends 4 MB chunks, and back, each run from the offset reached.
TEST_F(UpdateTest, TheServerChoosesTheChunkLengthAndMayChangeItBetweenRuns) {
    constexpr size_t kMB = 1 << 20;
    const std::string bytes = payload(9 * kMB + 5);
    struct Run {
        size_t chunk;
        int chunks;
        std::vector<long long> asked;
    } runs[] = {
        {kMB, 2, {0, 1 * kMB, 2 * kMB}},
        {4 * kMB, 1, {2 * kMB, 6 * kMB}},
        {kMB, 1000, {6 * kMB, 7 * kMB, 8 * kMB, 9 * kMB}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.chunk);
        UpdateServer srv("7.11", bytes, r.chunk);
        srv.nextRun(r.chunks);
        connect(srv.server);
        quitCode([] { update::processUpdate({}, "7.11"); });
        EXPECT_EQ(srv.offsets(), r.asked);
    }
    EXPECT_EQ(read("tarvelino.7.11"), bytes);
    EXPECT_TRUE(fs::exists("finish.7.11"));
    EXPECT_EQ(started.size(), 1u);
}

// A server that goes on sending chunks past the announced size: the station stops there.
TEST_F(UpdateTest, TheDownloadStopsAtTheAnnouncedSize) {
    const std::string bytes = payload(kSize);
    for (long long announced : {5000LL, 4500LL}) {
        SCOPED_TRACE(announced);
        const std::string v = "8." + std::to_string(announced);
        UpdateServer srv(v, bytes, kChunk);
        srv.announced = announced;
        connect(srv.server);
        started.clear();
        EXPECT_EQ(quitCode([&] { update::processUpdate({}, v); }), 0);
        EXPECT_EQ(srv.offsets(), (std::vector<long long>{0, 1000, 2000, 3000, 4000}));
        EXPECT_EQ(read("tarvelino." + v), bytes.substr(0, static_cast<size_t>(announced)));
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].args, (std::vector<std::string>{"rename", std::to_string(announced)}));
    }
}

// Chunks sent stored, as a server sends them, are written from the line they came in; one
// whose checksum does not hold ends the run before it, with no request after it, and the next
// run asks for it again.
TEST_F(UpdateTest, AStoredChunkIsCheckedBeforeItIsWrittenOrTheNextOneAskedFor) {
    const std::string bytes = payload(kSize);
    std::mutex mu;
    std::vector<long long> asked;
    bool damage = true;
    test::FakeServer server;
    server.setHandler([&](const test::Request& r) {
        const std::string text = r.text.value_or("");
        if (text == update::sizeQuery()) return test::Action::framed(std::to_string(kSize));
        const long long at = std::stoll(text.substr(text.find('#') + 1));
        std::lock_guard<std::mutex> l(mu);
        asked.push_back(at);
        const std::string reply = chunkReply(bytes.substr(static_cast<size_t>(at), kChunk));
        uLongf len = compressBound(reply.size());
        std::string stream(len, '\0');
        compress2(reinterpret_cast<Bytef*>(stream.data()), &len, reinterpret_cast<const Bytef*>(reply.data()),
                  reply.size(), 0);
        stream.resize(len);
        if (damage && at == 3000) stream[stream.size() - 1] = static_cast<char>(stream.back() ^ 1);
        return test::Action::raw(net::escapeCR("#" + rt::padL(std::to_string(net::sizeBound(reply.size())), 8) +
                                               stream) + "\r\n");
    });
    connect(server);
    EXPECT_FALSE(quitCode([] { update::processUpdate({}, "7.11"); }));
    EXPECT_EQ(asked, (std::vector<long long>{0, 1000, 2000, 3000}));
    EXPECT_EQ(read("resumen.7.11"), "      3000\x1A");
    EXPECT_EQ(read("tarvelino.7.11"), bytes.substr(0, 3000));

    {
        std::lock_guard<std::mutex> l(mu);
        damage = false;
        asked.clear();
    }
    connect(server);
    EXPECT_EQ(quitCode([] { update::processUpdate({}, "7.11"); }), 0);
    EXPECT_EQ(asked.front(), 3000);
    EXPECT_EQ(read("tarvelino.7.11"), bytes);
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

// Links planted at the download, the resume file and the marker: each name gets a file of its
// own, the links' targets are never written, and the download still resumes and completes.
TEST_F(UpdateTest, LinksPlantedAtTheUpdateFilesAreReplacedNeverWrittenThrough) {
    const std::string bytes = payload(kSize);
    UpdateServer srv("7.12", bytes, kChunk);
    fs::create_directory("elsewhere");
    const std::string victim(5000, 'v');
    rt::writeFile("elsewhere/exe", victim);
    rt::writeFile("elsewhere/resume", "keep me");
    fs::create_symlink("elsewhere/exe", "tarvelino.7.12");
    fs::create_symlink("elsewhere/resume", "resumen.7.12");
    fs::create_symlink("elsewhere/marker", "finish.7.12");  // dangling: the version is not installed
    auto plainFile = [](const char* name) { return fs::is_regular_file(fs::symlink_status(name)); };

    srv.nextRun(3);
    connect(srv.server);
    update::processUpdate({}, "7.12");
    EXPECT_EQ(srv.offsets(), (std::vector<long long>{0, 1000, 2000, 3000}));
    EXPECT_TRUE(plainFile("tarvelino.7.12"));
    EXPECT_TRUE(plainFile("resumen.7.12"));
    EXPECT_EQ(read("tarvelino.7.12"), bytes.substr(0, 3000));
    EXPECT_EQ(read("resumen.7.12"), "      3000\x1A");
    EXPECT_EQ(read("elsewhere/exe"), victim);
    EXPECT_EQ(read("elsewhere/resume"), "keep me");

    // The next run resumes from its own files.
    srv.nextRun(2);
    connect(srv.server);
    update::processUpdate({}, "7.12");
    EXPECT_EQ(srv.offsets(), (std::vector<long long>{3000, 4000, 5000}));
    EXPECT_EQ(read("tarvelino.7.12"), bytes.substr(0, 5000));

    // A link planted at the download under a valid resume file is not resumed into: the
    // download starts afresh in a file of its own and completes.
    fs::remove("tarvelino.7.12");
    fs::create_symlink("elsewhere/exe", "tarvelino.7.12");
    srv.nextRun(1000);
    connect(srv.server);
    EXPECT_EQ(quitCode([] { update::processUpdate({}, "7.12"); }), 0);
    ASSERT_FALSE(srv.offsets().empty());
    EXPECT_EQ(srv.offsets().front(), 0);
    EXPECT_TRUE(plainFile("tarvelino.7.12"));
    EXPECT_EQ(read("tarvelino.7.12"), bytes);
    EXPECT_EQ(read("elsewhere/exe"), victim);
    EXPECT_TRUE(plainFile("finish.7.12"));
    EXPECT_EQ(read("finish.7.12"), "Listo el pollo\x1A");
    EXPECT_FALSE(fs::exists(fs::symlink_status("elsewhere/marker")));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(read(started[0].program), bytes);
}

// A file system of 256 KB of its own at `at` (a tmpfs, which needs root to mount).
class SmallDisk {
public:
    explicit SmallDisk(fs::path at) : at_(std::move(at)) {
        fs::create_directory(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// Writes a file until the disk is full.
void fillDisk(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

std::vector<std::string> filesHere() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// With the working folder on a small disk: an update announced larger than its free space is
// not downloaded and leaves no file; one that fits when it starts but finds the disk full on the
// way is abandoned and its files removed, so that later starts do not run on a full disk.
TEST_F(UpdateTest, AnUpdateThatDoesNotFitTheDiskIsNotDownloadedOrLeftBehind) {
    SmallDisk disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    fs::current_path(dir / "disk");
    const std::string bytes = payload(100000);
    UpdateServer srv("7.20", bytes, 10000);

    srv.announced = 1000000000000LL;
    connect(srv.server);
    EXPECT_FALSE(quitCode([] { update::processUpdate({}, "7.20"); }));
    EXPECT_EQ(srv.offsets(), std::vector<long long>{});
    EXPECT_EQ(filesHere(), std::vector<std::string>{});
    EXPECT_TRUE(started.empty());

    srv.announced = static_cast<long long>(bytes.size());
    connect(srv.server);
    bool filled = false;
    const long long d = update::download(rt::readPublic("oSocket").object(), "7.20", srv.announced,
                                         [&](const update::Progress&) {
                                             if (!filled) fillDisk("filler");
                                             filled = true;
                                         });
    EXPECT_EQ(d, 0);
    EXPECT_GE(srv.offsets().size(), 2u);
    EXPECT_EQ(filesHere(), std::vector<std::string>{"filler"});
    fs::current_path(dir);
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

// The dialog takes in a progress at most every 40 ms, a complete one at once, and the last one
// reported when asked to catch up.
TEST_F(UpdateTest, TheDialogShowsProgressAtMostTwentyFiveTimesASecond) {
    UpdateServer srv("7.12", payload(kSize), kChunk);
    connect(srv.server);
    update::systemUpdate({});
    update::UpdateDialog* d = update::currentDialog();
    ASSERT_NE(d, nullptr);
    d->timer->disable();
    auto progress = [](double fraction) {
        update::Progress p;
        p.fraction = fraction;
        p.upper = std::to_string(fraction);
        p.lower = "lower";
        return p;
    };
    const auto t0 = std::chrono::steady_clock::now();
    update::showProgress(d, progress(0.1));
    EXPECT_DOUBLE_EQ(d->bar.fraction(), 0.1);
    update::showProgress(d, progress(0.2));
    update::showProgress(d, progress(0.3));
    // (Unless this thread was held up for 40 ms in between.)
    if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(40)) {
        EXPECT_DOUBLE_EQ(d->bar.fraction(), 0.1);
        EXPECT_EQ(d->upper.text(), std::to_string(0.1));
    }
    update::showLatestProgress(d);
    EXPECT_DOUBLE_EQ(d->bar.fraction(), 0.3);
    EXPECT_EQ(d->upper.text(), std::to_string(0.3));
    update::showProgress(d, progress(1));
    EXPECT_DOUBLE_EQ(d->bar.fraction(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    update::showProgress(d, progress(0.4));
    EXPECT_DOUBLE_EQ(d->bar.fraction(), 0.4);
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
