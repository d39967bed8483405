// The reply lines of update chunks as the server's connections build them, in their kept
// buffers and ahead of being asked for.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>
#include <thread>

#include "link/frame.h"
#include "chunk_pipeline.h"
#include "rt/text.h"
#include "store.h"
#include "update_files.h"

namespace {

// Run once, right after the next read of a file: lets a test change the file while a chunk is
// being read.
std::function<void()> afterNextRead;

}  // namespace

// Every positioned read of this test program, passed on to the system.
extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    const ssize_t got = ::syscall(SYS_pread64, fd, buf, n, at);
    if (afterNextRead) std::exchange(afterNextRead, nullptr)();
    return got;
}

namespace {

namespace fs = std::filesystem;

class ChunkLines : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("chunk-lines-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "update");
        data = dir.string();
        bytes = noise(2 * server::kUpdateChunk + 12345, 4);
        rt::writeFile(data + "/update/tarvelino", bytes);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string noise(size_t n, unsigned seed) {
        std::mt19937 gen(seed);
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(gen());
        return s;
    }

    // A chunk reply's count field.
    static std::string countField(size_t n) { return rt::padL(std::to_string(n), 8); }

    // What the line must be: zlib's own stored stream of the reply, framed and escaped.
    static std::string expectedLine(const std::string& reply) {
        uLongf len = compressBound(reply.size());
        std::string stream(len, '\0');
        compress2(reinterpret_cast<Bytef*>(stream.data()), &len, reinterpret_cast<const Bytef*>(reply.data()),
                  reply.size(), Z_NO_COMPRESSION);
        stream.resize(len);
        std::string size = std::to_string(net::sizeBound(reply.size()));
        return net::escapeCR("#" + std::string(8 - size.size(), ' ') + size + stream) + "\r\n";
    }

    // The request for the chunk at an offset.
    static std::string at(size_t offset) { return "005update/tarvelino#" + std::to_string(offset); }

    // The line a connection sends for the request, then the next chunk built ahead, as the
    // listener does.
    std::string served(const std::string& request) {
        auto line = server::updateChunkLine(data, request, buffers);
        std::string out = line ? std::string(*line) : "<none>";
        if (line) server::prepareNextChunk(data, request, buffers);
        return out;
    }

    // A connection's requests through a pipeline as the listener makes them, each line
    // compared with the one built on demand: in order (another request in between), out of
    // order and after the file changed. Each line is read while the next chunks are built.
    void expectTheLinesBuiltOnDemand(server::ChunkPipeline& pipeline) {
        const size_t chunk = server::kUpdateChunk;
        const std::string changed = noise(bytes.size(), 8);
        const struct {
            std::string request;
            bool changeFileFirst;
        } steps[] = {{at(0), false},     {"VER", false}, {at(chunk), false},    {at(2 * chunk), false},
                     {at(chunk), false}, {at(7), false}, {at(chunk + 7), true}, {at(0), false},
                     {"VER", false}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.request);
            if (step.changeFileFirst) {
                rt::writeFile(data + "/update/tarvelino", changed);
                fs::last_write_time(data + "/update/tarvelino",
                                    fs::last_write_time(data + "/update/tarvelino") + std::chrono::seconds(1));
            }
            const std::optional<std::string> reply = server::updateAnswer(data, step.request);
            auto line = pipeline.line(step.request);
            if (step.request == "VER") {
                EXPECT_FALSE(line);
                continue;
            }
            ASSERT_TRUE(line);
            const std::string expected = expectedLine(*reply);
            pipeline.buildNext(step.request);
            EXPECT_TRUE(*line == expected);
            pipeline.sent();
        }
    }

    // A server's commands on the test's data folder.
    server::Commands commandsOnData() {
        server::Options options;
        options.dataDir = data;
        return server::Commands(store, options);
    }

    fs::path dir;
    std::string data;
    std::string bytes;
    server::ChunkBuffers buffers;
    server::Store store{":memory:"};
};

TEST_F(ChunkLines, AreZlibsStoredStreamOfTheChunkWhetherBuiltAheadOrNot) {
    const size_t chunk = server::kUpdateChunk;
    const std::string requests[] = {
        at(0),         at(chunk),     at(2 * chunk), at(bytes.size()), at(7), at(chunk),
        "005update/tarvelino#x", "005update/tarvelino.exe#0",
    };
    for (const std::string& r : requests) {
        SCOPED_TRACE(r);
        const std::string reply = server::updateAnswer(data, r).value();
        const std::string line = served(r);
        EXPECT_TRUE(line == expectedLine(reply));
        EXPECT_TRUE(line == *server::updateChunkFrame(r, reply) + "\r\n");
    }
    EXPECT_EQ(served("GVT"), "<none>");
}

// What the station makes of a served line.
std::optional<std::string> stationReads(const std::string& line) {
    if (line.size() < 2) return std::nullopt;
    return net::replyText(std::string_view(line).substr(0, line.size() - 2));
}

TEST_F(ChunkLines, TheTextOfAnEscapeInTheFileStillReachesTheStationIntact) {
    // An executable may hold the text "chr(13)" itself (this program does). Stored as it is,
    // the station would read it as an escaped CR and the chunk would never decode.
    std::string table;
    while (table.size() < 3 * server::kUpdateChunk / 2) table += "label chr(13) entry " + std::to_string(table.size() % 977) + "\r\n";
    rt::writeFile(data + "/update/tarvelino", table);
    for (const std::string& r : {at(0), at(server::kUpdateChunk)}) {
        SCOPED_TRACE(r);
        const std::string reply = server::updateAnswer(data, r).value();
        const std::string line = served(r);
        auto text = stationReads(line);
        ASSERT_TRUE(text);
        EXPECT_TRUE(*text == reply);
        auto frame = server::updateChunkFrame(r, reply);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(line == *frame + "\r\n");
    }

    // The station's own executable, chunk by chunk.
    const char* bin = std::getenv("TARVELINO_BIN");
    ASSERT_TRUE(bin && *bin) << "TARVELINO_BIN names the station executable";
    fs::copy_file(bin, data + "/update/tarvelino", fs::copy_options::overwrite_existing);
    const size_t size = fs::file_size(data + "/update/tarvelino");
    for (size_t offset = 0; offset < size; offset += server::kUpdateChunk) {
        const std::string r = at(offset);
        SCOPED_TRACE(r);
        auto text = stationReads(served(r));
        ASSERT_TRUE(text);
        EXPECT_TRUE(*text == server::updateAnswer(data, r).value());
    }
}

TEST_F(ChunkLines, IncompressibleBytesHoldingTheEscapeTextStillReachTheStation) {
    // No stream of such bytes avoids the text: the server ends the chunk inside it, and the
    // station, asking from where each chunk ended, gets every byte.
    std::string file = noise(server::kUpdateChunk + 5000, 8);
    for (size_t at : {size_t{0}, size_t{100}, server::kUpdateChunk - 3, server::kUpdateChunk + 4000})
        file.replace(at, 7, "chr(13)");
    rt::writeFile(data + "/update/tarvelino", file);
    std::string got;
    int chunks = 0;
    while (got.size() < file.size() && chunks < 20) {
        const std::string r = "005update/tarvelino#" + std::to_string(got.size());
        SCOPED_TRACE(r);
        ++chunks;
        auto text = stationReads(served(r));
        ASSERT_TRUE(text);
        // The usual path frames the same reply.
        const std::string reply = server::updateAnswer(data, r).value();
        EXPECT_TRUE(*text == reply);
        auto frame = server::updateChunkFrame(r, reply);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(stationReads(*frame + "\r\n") == reply);
        const long long n = std::stoll(text->substr(0, 8));
        ASSERT_GT(n, 0);
        got += text->substr(8, static_cast<size_t>(n));
    }
    EXPECT_TRUE(got == file);
}

TEST_F(ChunkLines, ALineBuiltAheadIsNotServedOnceTheFileChanged) {
    served(at(0));
    // Replaced by a new file, then rewritten in place with bytes of the same size.
    const std::string renamed = noise(bytes.size(), 5);
    rt::writeFile(data + "/update/new", renamed);
    fs::rename(data + "/update/new", data + "/update/tarvelino");
    const size_t chunk = server::kUpdateChunk;
    EXPECT_TRUE(served(at(chunk)) == expectedLine(countField(chunk) + renamed.substr(chunk, chunk)));

    const std::string inPlace = noise(bytes.size(), 6);
    rt::writeFile(data + "/update/tarvelino", inPlace);
    fs::last_write_time(data + "/update/tarvelino", fs::last_write_time(data + "/update/tarvelino") +
                                                        std::chrono::seconds(1));
    EXPECT_TRUE(served(at(2 * chunk)) == expectedLine("   12345" + inPlace.substr(2 * chunk)));
}

TEST_F(ChunkLines, AFileChangedWhileTheChunkAheadIsReadIsReadAfresh) {
    const std::string path = data + "/update/tarvelino";
    ASSERT_TRUE(server::updateChunkLine(data, at(0), buffers));
    // Rewritten in place, with a later time, just after the next chunk's bytes were read.
    const std::string changed = noise(bytes.size(), 7);
    afterNextRead = [&] {
        rt::writeFile(path, changed);
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
    };
    server::prepareNextChunk(data, at(0), buffers);
    ASSERT_FALSE(afterNextRead);
    const size_t chunk = server::kUpdateChunk;
    EXPECT_TRUE(served(at(chunk)) == expectedLine(countField(chunk) + changed.substr(chunk, chunk)));
}

// A connection's pipeline: the chunks after a full one are built ahead on its own thread while
// the line in hand goes out, and its lines are those built on demand; a second connection's
// pipeline, on the sets the first one gave back, as well.
TEST_F(ChunkLines, ThePipelineGivesTheSameLinesAsBuildingEachOnDemand) {
    server::Commands commands = commandsOnData();
    server::ChunkBufferPool pool;
    for (int connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(connection);
        server::ChunkPipeline pipeline(commands, pool);
        expectTheLinesBuiltOnDemand(pipeline);
    }
}

// When no thread can be started, the pipeline builds the chunk after each line once the line
// has gone out, and gives the same lines.
TEST_F(ChunkLines, WithoutAThreadOfItsOwnThePipelineGivesTheSameLines) {
    server::Commands commands = commandsOnData();
    server::ChunkBufferPool pool;
    // Threads started from here on ask for a stack larger than the address space.
    pthread_attr_t before, huge;
    ASSERT_EQ(pthread_getattr_default_np(&before), 0);
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 48);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    struct Restore {
        pthread_attr_t* attr;
        ~Restore() { pthread_setattr_default_np(attr); }
    } restore{&before};
    bool started = true;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error&) {
        started = false;
    }
    ASSERT_FALSE(started) << "a thread still started";
    server::ChunkPipeline pipeline(commands, pool);
    expectTheLinesBuiltOnDemand(pipeline);
}

}  // namespace
