// The byte-order accessors in each order: the order is the caller's, no program-wide flag.
#include "pages/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Bytes8 = std::array<uint8_t, 8>;

// b is taken by value, so the caller's bytes stay as they were and one input can serve every case.
Bytes8 Apply(int (*op)(uint8_t*, bool), Bytes8 b, bool bigEndian)
{
    EXPECT_EQ(op(b.data(), bigEndian), 1);
    return b;
}

TEST(ByteOrderTest, ReadsInBothOrders)
{
    const uint8_t bytes[] = {0x00, 0x00, 0x01, 0x00};
    // The same four bytes read as 0x00000100 in one order and as 0x00010000 in the other.
    EXPECT_EQ(GetInt4(bytes, true), 256);
    EXPECT_EQ(GetInt2(bytes + 2, true), 256);
    EXPECT_EQ(GetInt4(bytes, false), 65536);
    EXPECT_EQ(GetInt2(bytes + 2, false), 1);

    const uint8_t negative[] = {0xFF, 0xFE};
    EXPECT_EQ(GetInt2(negative, true), -2);
    EXPECT_EQ(GetUInt2(negative, true), 0xFFFE);
    // The cast makes the expected value -257; a plain 0xFEFF would be 65279 and never equal a
    // signed result.
    EXPECT_EQ(GetInt2(negative, false), static_cast<int16_t>(0xFEFF));
}

TEST(ByteOrderTest, InPlaceSwaps)
{
    const Bytes8 in = {1, 2, 3, 4, 5, 6, 7, 8};
    // big is the result with the flag true. Bytes beyond an operation's width must stay, such as 5
    // to 8 after SwapInt4.
    struct Case {
        int (*op)(uint8_t*, bool);
        Bytes8 big;
    } cases[] = {
        {SwapInt2, {2, 1, 3, 4, 5, 6, 7, 8}},
        {SwapInt4, {4, 3, 2, 1, 5, 6, 7, 8}},
        {SwapShortPair, {2, 1, 4, 3, 5, 6, 7, 8}},
        {SwapLongPair, {4, 3, 2, 1, 8, 7, 6, 5}},
        {ReverseReal, {4, 3, 2, 1, 5, 6, 7, 8}},
        {ReverseFloat, {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Apply(c.op, in, true), c.big);
        EXPECT_EQ(Apply(c.op, in, false), in);
    }
}

TEST(ByteOrderTest, DateTimeCopy)
{
    const Bytes8 in = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes8 out{};
    SwapDateTimeCopy(in.data(), out.data(), true);
    EXPECT_EQ(out, (Bytes8{4, 3, 2, 1, 8, 7, 6, 5}));
    // out still holds the swapped bytes, so this passes only if the copy also writes them when
    // nothing is swapped.
    SwapDateTimeCopy(in.data(), out.data(), false);
    EXPECT_EQ(out, in);
}

}  // namespace
