// The kept buffers of lines, replies and chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "link/room.h"

namespace {

TEST(Room, GrowsKeepingTheBytesAskedForAndNeverShrinks) {
    net::Room room;
    EXPECT_EQ(room.size(), 0u);
    // Small, then across the step to whole 2 MB pieces, then past the first of those.
    const size_t sizes[] = {100, 64 * 1024, 700 * 1024, (2u << 20) + 1};
    std::string expected;
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        const size_t keep = expected.size();
        room.grow(n, keep);
        ASSERT_GE(room.size(), n);
        ASSERT_EQ(std::string(room.data(), keep), expected);
        // Fill the whole room, so the next step has bytes to keep.
        expected.assign(room.size(), '\0');
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>(i * 7 + n);
        std::memcpy(room.data(), expected.data(), expected.size());
    }
    const char* before = room.data();
    room.grow(10, room.size());
    EXPECT_EQ(room.data(), before);
    EXPECT_EQ(std::string(room.data(), room.size()), expected);
    // Large rooms lie on 2 MB boundaries, so huge pages can back them.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(room.data()) % (2u << 20), 0u);
}

TEST(Room, MovesItsMemoryAndReleasesIt) {
    net::Room a;
    a.grow(1u << 20);
    std::memset(a.data(), 'x', a.size());
    const char* at = a.data();
    net::Room b(std::move(a));
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.data(), at);
    net::Room c;
    c.grow(10);
    c = std::move(b);
    EXPECT_EQ(c.data(), at);
    EXPECT_EQ(c.data()[c.size() - 1], 'x');
    c.release();
    EXPECT_EQ(c.size(), 0u);
    EXPECT_EQ(c.data(), nullptr);
    c.grow(5000, 0);  // usable again after a release
    EXPECT_GE(c.size(), 5000u);
}

TEST(Room, PopulatingKeepsWhatTheRoomHolds) {
    net::Room room;
    room.grow(3u << 20);
    std::string expected(room.size(), '\0');
    for (size_t i = 0; i < expected.size(); i += 4096) expected[i] = static_cast<char>(i / 4096 + 1);
    std::memcpy(room.data(), expected.data(), expected.size() / 2);
    room.populate();
    EXPECT_TRUE(std::string(room.data(), expected.size() / 2) == expected.substr(0, expected.size() / 2));
    EXPECT_EQ(room.data()[room.size() - 1], 0);  // never written: still as mapped
    net::Room empty;
    empty.populate();  // nothing to do
    EXPECT_EQ(empty.data(), nullptr);
}

}  // namespace
