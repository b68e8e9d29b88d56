/*
 * Plays the part of a socket's receive chain: Receive writes a chunk into the free segments
 * without telling the decoder, and the count it returns must go to the next Decode, or the bytes
 * stay unknown and get overwritten. Drain then collects payloads until none is complete. The table
 * covers how frames are split across receives; the single tests cover limits, failure states and
 * payload storage.
 */
#include "net/wire_protocol_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QM::Net {
namespace {

using Chunk = std::vector<std::uint8_t>;

// Writes bytes into the decoder's free segments, as a scatter receive does.
std::int32_t Receive(WireProtocolDecoder& d, const Chunk& bytes) {
    std::array<WireProtocolDecoder::Segment, 2> segs;
    int n = d.GetFreeSpace(segs);
    std::size_t done = 0;
    for (int i = 0; i < n && done < bytes.size(); ++i) {
        std::size_t take =
            std::min<std::size_t>(static_cast<std::size_t>(segs[i].count), bytes.size() - done);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), take, segs[i].begin());
        done += take;
    }
    EXPECT_EQ(done, bytes.size()) << "test chunk larger than the free room";
    return static_cast<std::int32_t>(done);
}

// Decode(n) then Decode(0) until none; payloads as text.
std::vector<std::string> Drain(WireProtocolDecoder& d, std::int32_t n) {
    std::vector<std::string> out;
    // The count is passed once, since repeating it would record the same bytes again. The loop
    // stops at a null Bytes; an empty payload is not null and yields an empty string.
    for (Bytes p = d.Decode(n); p; p = d.Decode(0)) out.emplace_back(p.str());
    return out;
}

struct DecodeCase {
    std::string name;
    std::int32_t ring;
    std::vector<Chunk> receives;
    std::vector<std::vector<std::string>> payloads;  // per receive
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class WireProtocolDecoderTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(WireProtocolDecoderTable, PayloadsPerReceive) {
    const auto& c = GetParam();
    // One decoder serves all receives of a case, so a partial frame and the ring position carry
    // over to the next.
    WireProtocolDecoder d(c.ring);
    ASSERT_EQ(c.receives.size(), c.payloads.size());
    for (std::size_t i = 0; i < c.receives.size(); ++i) {
        EXPECT_EQ(Drain(d, Receive(d, c.receives[i])), c.payloads[i]) << "receive " << i;
    }
}

// In FrameAcrossRingEnd the first frame moves the offset to 12. The next four bytes fill 12 to 15
// and the last six land at 0 to 5, so the payload is copied as 2 bytes from 14 and 6 from 0.
INSTANTIATE_TEST_SUITE_P(
    Frames, WireProtocolDecoderTable,
    ::testing::Values(
        DecodeCase{"EmptyPayload", 1024, {{0x00, 0x00}}, {{""}}},
        DecodeCase{"PayloadThenLoneLengthByte", 1024, {{0x00, 0x03, 'A', 'B', 'C', 0x00}}, {{"ABC"}}},
        DecodeCase{"LengthSplit", 1024, {{0x00}, {0x02, 'A', 'B'}}, {{}, {"AB"}}},
        DecodeCase{"PayloadSplit", 1024, {{0x00, 0x04, 'a'}, {'b', 'c'}, {'d'}}, {{}, {}, {"abcd"}}},
        DecodeCase{"ThreeFramesOneReceive",
                   1024,
                   {{0x00, 0x01, 'x', 0x00, 0x00, 0x00, 0x02, 'y', 'z'}},
                   {{"x", "", "yz"}}},
        // 16-byte ring: the second frame runs over the end of the ring and comes out intact.
        DecodeCase{"FrameAcrossRingEnd",
                   16,
                   {{0x00, 0x0a, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'},
                    {0x00, 0x08, 'a', 'b'},
                    {'c', 'd', 'e', 'f', 'g', 'h'}},
                   {{"0123456789"}, {}, {"abcdefgh"}}},
        DecodeCase{"LengthAcrossRingEnd",
                   16,
                   {{0x00, 0x0c, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 0x00},
                    {0x03, 'x', 'y', 'z'}},
                   {{"abcdefghijkl"}, {"xyz"}}}),
    [](const auto& info) { return info.param.name; });

TEST(WireProtocolDecoder, LargestPayloadAccepted) {
    WireProtocolDecoder d(1048576);
    // 0xffff is 65535, the largest length two bytes can state; with its header the frame takes
    // 65537 bytes, which the ring must hold at once.
    Chunk frame{0xff, 0xff};
    for (int i = 0; i < 65535; ++i) frame.push_back(static_cast<std::uint8_t>(i * 7));
    Bytes p = d.Decode(Receive(d, frame));
    ASSERT_TRUE(p);
    ASSERT_EQ(p.size(), 65535u);
    EXPECT_EQ(p.data()[0], 0);
    EXPECT_EQ(p.data()[65534], static_cast<std::uint8_t>(65534 * 7));
    EXPECT_FALSE(d.Decode(0));
}

TEST(WireProtocolDecoder, FreeSpaceSegments) {
    WireProtocolDecoder d(16);
    std::array<WireProtocolDecoder::Segment, 2> s;
    ASSERT_EQ(d.GetFreeSpace(s), 1);
    EXPECT_EQ(s[0].offset, 0);
    EXPECT_EQ(s[0].count, 16);

    // 10 unread bytes from index 12 wrap round the end: one segment (6, 6).
    d.ReceiveData(12);
    // ReceiveData and FreeSpace move the counters without touching ring bytes. After 12 in and 12
    // out, ten more end at 22 - 16 = 6, leaving 16 - 10 = 6 free up to the offset.
    d.FreeSpace(12);
    d.ReceiveData(10);
    ASSERT_EQ(d.dataOffset(), 12);
    ASSERT_EQ(d.GetFreeSpace(s), 1);
    EXPECT_EQ(s[0].offset, 6);
    EXPECT_EQ(s[0].count, 6);

    // Unread bytes in one piece not at 0: the tail of the ring, then its head.
    WireProtocolDecoder e(16);
    e.ReceiveData(5);
    e.FreeSpace(3);
    ASSERT_EQ(e.GetFreeSpace(s), 2);
    EXPECT_EQ(s[0].offset, 5);
    EXPECT_EQ(s[0].count, 11);
    EXPECT_EQ(s[1].offset, 0);
    EXPECT_EQ(s[1].count, 3);

    // 2 unread + 14 = 16: the ring is full, so no segment is offered.
    e.ReceiveData(14);
    EXPECT_EQ(e.GetFreeSpace(s), 0);
}

TEST(WireProtocolDecoder, OverflowIsFinal) {
    WireProtocolDecoder d(16);
    EXPECT_THROW(
        {
            try {
                d.Decode(17);
            } catch (const DecodeError& e) {
                EXPECT_STREQ(e.what(), "decode");
                throw;
            }
        },
        DecodeError);
    EXPECT_EQ(d.state(), WireProtocolDecoder::State::OVERFLOW);
    EXPECT_TRUE(d.HasError());
    // Even a count of 0 fails: it passes the range check, and the state check then throws.
    EXPECT_THROW(d.Decode(0), DecodeError);
    d.Reset();
    EXPECT_EQ(d.state(), WireProtocolDecoder::State::MORE_HEAD);
    EXPECT_EQ(Drain(d, Receive(d, {0x00, 0x01, 'k'})), std::vector<std::string>{"k"});
}

TEST(WireProtocolDecoder, ResetDropsPartialFrame) {
    WireProtocolDecoder d(64);
    EXPECT_FALSE(d.Decode(Receive(d, {0x00, 0x05, 'o', 'l'})));
    // Without the reset the decoder would still want five payload bytes and would return 'o', 'l',
    // 0x00, 0x02, 'n'.
    d.Reset();
    EXPECT_EQ(d.dataSize(), 0);
    EXPECT_EQ(Drain(d, Receive(d, {0x00, 0x02, 'n', 'w'})), std::vector<std::string>{"nw"});
}

TEST(WireProtocolDecoder, ErrorStatesFailWithTheirTexts) {
    WireProtocolDecoder d(16);
    // Decode never sets GERROR by itself, so the test puts it in place.
    d.SetState(WireProtocolDecoder::State::GERROR);
    try {
        d.Decode(0);
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "decode");
    }
}

TEST(WireProtocolDecoder, PayloadArraysAreRecycled) {
    WireProtocolDecoder d(64);
    const std::uint8_t* first = nullptr;
    {
        Bytes p = d.Decode(Receive(d, {0x00, 0x03, 'a', 'b', 'c'}));
        ASSERT_TRUE(p);
        // Kept for comparing addresses, not for reading: the scope ends next, and with it p's hold
        // on the array.
        first = p.data();
    }
    Bytes q = d.Decode(Receive(d, {0x00, 0x02, 'd', 'e'}));
    EXPECT_EQ(q.str(), "de");
    EXPECT_EQ(q.data(), first);  // the same storage, handed out again
    // An array still held elsewhere is never reused.
    Bytes r = d.Decode(Receive(d, {0x00, 0x01, 'f'}));
    EXPECT_NE(r.data(), q.data());
    EXPECT_EQ(q.str(), "de");
}

TEST(WireProtocolDecoder, PayloadOutlivesDecoder) {
    Bytes kept;
    {
        WireProtocolDecoder d(64);
        kept = d.Decode(Receive(d, {0x00, 0x02, 'h', 'i'}));
    }
    // The decoder has released its pool by now, yet the array this Bytes holds stays readable.
    EXPECT_EQ(kept.str(), "hi");
}

}  // namespace
}  // namespace QM::Net
