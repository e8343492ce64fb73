#include "pages/byte_order.h"
#include "support/test_state.h"

#include <array>
#include <cstdint>

namespace {

class ByteOrderTest : public CoreTest {};

using Bytes8 = std::array<uint8_t, 8>;

Bytes8 Apply(int (*op)(uint8_t*), Bytes8 b)
{
    EXPECT_EQ(op(b.data()), 1);
    return b;
}

TEST_F(ByteOrderTest, ReadsInBothOrders)
{
    const uint8_t bytes[] = {0x00, 0x00, 0x01, 0x00};
    SetBigEndianPages(true);
    EXPECT_EQ(GetInt4(bytes), 256);
    EXPECT_EQ(GetInt2(bytes + 2), 256);
    SetBigEndianPages(false);
    EXPECT_EQ(GetInt4(bytes), 65536);
    EXPECT_EQ(GetInt2(bytes + 2), 1);

    const uint8_t negative[] = {0xFF, 0xFE};
    SetBigEndianPages(true);
    EXPECT_EQ(GetInt2(negative), -2);
    EXPECT_EQ(GetUInt2(negative), 0xFFFE);
    SetBigEndianPages(false);
    EXPECT_EQ(GetInt2(negative), static_cast<int16_t>(0xFEFF));
}

TEST_F(ByteOrderTest, InPlaceSwaps)
{
    const Bytes8 in = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        int (*op)(uint8_t*);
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
        SetBigEndianPages(true);
        EXPECT_EQ(Apply(c.op, in), c.big);
        SetBigEndianPages(false);
        EXPECT_EQ(Apply(c.op, in), in);
    }
}

TEST_F(ByteOrderTest, DateTimeCopy)
{
    const Bytes8 in = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes8 out{};
    SetBigEndianPages(true);
    SwapDateTimeCopy(in.data(), out.data());
    EXPECT_EQ(out, (Bytes8{4, 3, 2, 1, 8, 7, 6, 5}));
    SetBigEndianPages(false);
    SwapDateTimeCopy(in.data(), out.data());
    EXPECT_EQ(out, in);
}

}  // namespace
