// Fuzz target: the frame decoder fed a byte stream cut at arbitrary points, as a socket's receive
// chain feeds it (receive into the free segments, Decode(n), then Decode(0) until none). The
// payloads it hands out must equal what a plain splitter of the same stream gives, in order.
//
// Input: 2 bytes choose the ring size (at least one largest frame), then chunks, each a length
// byte (how many stream bytes that receive brings) followed by those bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/wire_protocol_decoder.h"

using QM::Net::Bytes;
using QM::Net::WireProtocolDecoder;

namespace {

// The reference: length-prefixed frames read straight off the whole stream.
std::vector<std::vector<std::uint8_t>> Split(const std::vector<std::uint8_t>& s) {
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t i = 0;
    while (i + 2 <= s.size()) {
        const std::size_t n = static_cast<std::size_t>(s[i]) * 256 + s[i + 1];
        if (i + 2 + n > s.size()) break;
        out.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(i + 2),
                         s.begin() + static_cast<std::ptrdiff_t>(i + 2 + n));
        i += 2 + n;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::int32_t ring = 65537 + ((data[0] << 8 | data[1]) % 8192);
    WireProtocolDecoder decoder(ring);
    std::vector<std::uint8_t> stream;
    std::vector<std::vector<std::uint8_t>> got;
    std::size_t i = 2;
    while (i < size) {
        // A chunk of length 0 stands for 256 bytes, so large frames are reached quickly.
        std::size_t want = data[i++];
        if (want == 0) want = 256;
        want = std::min(want, size - i);
        const std::uint8_t* chunk = data + i;
        i += want;
        stream.insert(stream.end(), chunk, chunk + want);
        while (want > 0) {
            std::array<WireProtocolDecoder::Segment, 2> segs;
            const int n = decoder.GetFreeSpace(segs);
            if (n == 0) __builtin_trap();  // the ring always holds one incomplete frame
            std::size_t put = 0;
            for (int k = 0; k < n && put < want; ++k) {
                const std::size_t c = std::min(want - put, static_cast<std::size_t>(segs[k].count));
                std::memcpy(segs[k].begin(), chunk + put, c);
                put += c;
            }
            for (Bytes p = decoder.Decode(static_cast<std::int32_t>(put)); p; p = decoder.Decode(0))
                got.emplace_back(p.span().begin(), p.span().end());
            chunk += put;
            want -= put;
        }
    }
    if (got != Split(stream)) __builtin_trap();
    return 0;
}
