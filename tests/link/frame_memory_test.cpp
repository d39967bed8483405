// What a frame's announced size may cost: the room a reply or request inflates into grows with
// what its stream gives, never with what its size field claims. Every allocation of this test
// program passes through the counting operator new below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "link/frame.h"

namespace {
std::atomic<size_t> largest{0};
}  // namespace

void* operator new(size_t n) {
    size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The pair is malloc and free underneath, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// A frame line (escaped, without CR LF) whose size field says `field` whatever the stream.
std::string lying(const std::string& text, const char* field, bool reply) {
    std::string frame = reply ? net::replyFrame(text) : net::requestFrame(text);
    frame.replace(reply ? 1 : 0, 8, field);
    return frame;
}

TEST(FrameMemory, AnAnnouncedSizeAloneAllocatesNothing) {
    // The empty text announced as 99,999,999 bytes: an 18-byte request line.
    const std::string request = lying("", "99999999", false);
    largest = 0;
    EXPECT_EQ(net::requestText(request), "");
    EXPECT_LT(largest.load(), size_t{1} << 20);

    const std::string reply = lying("070000", "99999999", true);
    std::string room;
    largest = 0;
    auto text = net::decodeUnescapedReply(net::unescapeCR(reply), room);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "070000");
    EXPECT_LT(largest.load(), size_t{1} << 20);
    EXPECT_LT(room.capacity(), size_t{1} << 20);
}

TEST(FrameMemory, LargeTextsStillInflateAndARoomGrownFarIsGivenBack) {
    // 12 MB of one byte compresses some thousand to one: the room grows to it.
    const std::string big(12u << 20, 'a');
    std::string room;
    auto text = net::decodeUnescapedReply(net::unescapeCR(net::replyFrame(big)), room);
    ASSERT_TRUE(text);
    EXPECT_TRUE(*text == big);
    // A small reply after it leaves the room small again.
    text = net::decodeUnescapedReply(net::unescapeCR(net::replyFrame("070000")), room);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "070000");
    EXPECT_LT(room.capacity(), size_t{16} << 20);
    // Random bytes (which do not compress) of more than the first room, and a size field one
    // byte short.
    std::mt19937 rng(3);
    std::string noise(3u << 20, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    EXPECT_TRUE(net::replyText(net::replyFrame(noise)) == noise);
    EXPECT_TRUE(net::requestText(net::requestFrame(noise)) == noise);
    EXPECT_FALSE(net::replyText(lying(noise, " 3145727", true)));
    EXPECT_FALSE(net::requestText(lying(noise, " 3145727", false)));
}

}  // namespace
