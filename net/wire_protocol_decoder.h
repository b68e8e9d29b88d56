#pragma once
// WireProtocolDecoder cuts a received byte stream into payloads. A frame is a 2-byte big-endian
// length N (not counting itself) and N payload bytes; N = 0 is an empty payload.
//
// The decoder owns a ring into which the socket receives directly: GetFreeSpace offers the free
// room as one or two segments in stream order, Decode(n) is told how many bytes arrived and hands
// back complete payloads one at a time (Decode(0) goes on with what is buffered).
//
// Thread safety: none; one caller at a time (a socket's receive chain, whose completions follow
// one another).
// Invariants:
//   1. 0 <= dataOffset < bufferSize and 0 <= dataSize <= bufferSize, except in OVERFLOW, which is
//      final (every later Decode fails with "decode") until Reset.
//   2. Unread bytes are never moved inside the ring; a payload is copied out once into an array
//      taken from the decoder's pool, so decoding allocates nothing once the pool is warm.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "net/bytes.h"

namespace QM::Net {

// A failure of the decoder; what() is one of "decode", "payload too large", "decode state".
class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct EncodeUtil {
    // data[0] * 256 + data[1].
    static std::uint16_t DecodeUInt16(const std::uint8_t* data) {
        return static_cast<std::uint16_t>(data[0] * 256 + data[1]);
    }
};

class WireProtocolDecoder {
  public:
    enum class State : std::int32_t { MORE_HEAD = 1, MORE_PAYLOAD = 2, GERROR = 3, OVERFLOW = 4 };

    // A piece of free room: buffer[offset .. offset + count).
    struct Segment {
        std::uint8_t* array = nullptr;
        std::int32_t offset = 0;
        std::int32_t count = 0;
        std::uint8_t* begin() const { return array + offset; }
    };

    explicit WireProtocolDecoder(std::int32_t bufferSize);
    ~WireProtocolDecoder();
    WireProtocolDecoder(const WireProtocolDecoder&) = delete;
    WireProtocolDecoder& operator=(const WireProtocolDecoder&) = delete;

    // The places where the next receive may write, in stream order; returns how many (0 when the
    // ring is full).
    int GetFreeSpace(std::array<Segment, 2>& out) const;

    // Records `size` newly written bytes, then returns the next complete payload, or a null Bytes
    // when more bytes are needed. Throws DecodeError.
    Bytes Decode(std::int32_t size);

    // Moves `size` unread bytes into `to` and consumes them. REQUIRES: size <= dataSize.
    void ReadBytes(std::uint8_t* to, std::int32_t size);

    // Back to the state after construction: no unread bytes, waiting for a length. A socket calls
    // it on every new connection, so a partial frame of the previous one cannot leak into it.
    void Reset();

    // Ring helpers kept for completeness; the socket does not call them.
    void ReceiveData(std::int32_t size);
    void SetState(State s) { state_ = s; }
    bool HasError() const { return state_ > State::MORE_PAYLOAD; }
    std::uint8_t ReadByte();
    void FreeSpace(std::int32_t n);

    State state() const { return state_; }
    std::int32_t bufferSize() const { return bufferSize_; }
    std::int32_t dataOffset() const { return dataOffset_; }
    std::int32_t dataSize() const { return dataSize_; }
    std::int32_t payLoadSize() const { return payLoadSize_; }
    const std::uint8_t* buffer() const { return buffer_.get(); }

    static constexpr std::int32_t kMaxPayload = 65536;

  private:
    State state_ = State::MORE_HEAD;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int32_t bufferSize_;
    std::int32_t dataOffset_ = 0;
    std::int32_t dataSize_ = 0;
    std::array<std::uint8_t, 2> head_{};
    std::int32_t payLoadSize_ = 0;
    std::uint8_t channel_ = 0;  // part of the wire record, never read
    BytesPool* pool_;
};

}  // namespace QM::Net
