/*
 * Keeps the ring as an offset and a count of unread bytes; the write position is derived from the
 * two. Decode adds the received count, then alternates between waiting for a length and waiting
 * for its payload, while ReadBytes does the wrap-around copying and consumes what it copied.
 */
#include "net/wire_protocol_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace QM::Net {

// The size is clamped twice because buffer_ is declared, and so initialised, before bufferSize_.
WireProtocolDecoder::WireProtocolDecoder(std::int32_t bufferSize)
    : buffer_(new std::uint8_t[static_cast<std::size_t>(std::max(bufferSize, 1))]),
      bufferSize_(std::max(bufferSize, 1)),
      pool_(BytesPool::Create()) {
    (void)channel_;
}

WireProtocolDecoder::~WireProtocolDecoder() {
    pool_->Release();
}

int WireProtocolDecoder::GetFreeSpace(std::array<Segment, 2>& out) const {
    if (dataSize_ >= bufferSize_) return 0;
    std::int32_t end = dataOffset_ + dataSize_;
    if (end >= bufferSize_) end -= bufferSize_;
    // Unread bytes wrap, so the free room is the single gap between their end and their start.
    if (end < dataOffset_) {
        out[0] = {buffer_.get(), end, bufferSize_ - dataSize_};
        return 1;
    }
    out[0] = {buffer_.get(), end, bufferSize_ - end};
    if (dataOffset_ == 0) return 1;
    out[1] = {buffer_.get(), 0, dataOffset_};
    return 2;
}

Bytes WireProtocolDecoder::Decode(std::int32_t size) {
    // A count read from outside: never let it push dataSize past the ring or below zero.
    if (size < 0 || size > bufferSize_ - dataSize_) {
        // Marks the ring full, so GetFreeSpace offers no room until Reset.
        dataSize_ = bufferSize_;
        state_ = State::OVERFLOW;
        throw DecodeError("decode");
    }
    dataSize_ += size;
    // Relies on the failed states having the highest enum values.
    if (state_ > State::MORE_PAYLOAD) throw DecodeError("decode");
    for (;;) {
        switch (state_) {
            case State::MORE_HEAD:
                if (dataSize_ < 2) return {};
                ReadBytes(head_.data(), 2);
                payLoadSize_ = EncodeUtil::DecodeUInt16(head_.data());
                state_ = State::MORE_PAYLOAD;
                break;
            case State::MORE_PAYLOAD: {
                // The whole payload must be in the ring before it is copied out, so bufferSize has
                // to be at least the longest payload expected.
                if (dataSize_ < payLoadSize_) return {};
                if (payLoadSize_ > kMaxPayload) throw DecodeError("payload too large");
                Bytes payload = pool_->Take(static_cast<std::size_t>(payLoadSize_));
                ReadBytes(payload.mutable_data(), payLoadSize_);
                state_ = State::MORE_HEAD;
                return payload;
            }
            default:
                throw DecodeError("decode state");
        }
    }
}

void WireProtocolDecoder::ReadBytes(std::uint8_t* to, std::int32_t size) {
    size = std::clamp(size, 0, dataSize_);
    // Offset 14 in a 16-byte ring, size 8: two bytes up to the end, then six from index 0.
    std::int32_t first = std::min(size, bufferSize_ - dataOffset_);
    if (first > 0) std::memcpy(to, buffer_.get() + dataOffset_, static_cast<std::size_t>(first));
    if (size > first) std::memcpy(to + first, buffer_.get(), static_cast<std::size_t>(size - first));
    dataOffset_ += size;
    if (dataOffset_ >= bufferSize_) dataOffset_ -= bufferSize_;
    dataSize_ -= size;
}

void WireProtocolDecoder::Reset() {
    state_ = State::MORE_HEAD;
    dataOffset_ = 0;
    dataSize_ = 0;
    payLoadSize_ = 0;
    head_ = {};
}

// Same range check as Decode, but the failure shows in the state instead of an exception.
void WireProtocolDecoder::ReceiveData(std::int32_t size) {
    if (size < 0 || size > bufferSize_ - dataSize_) {
        dataSize_ = bufferSize_;
        state_ = State::OVERFLOW;
        return;
    }
    dataSize_ += size;
}

// Returns 0 on an empty ring, the same as for a real zero byte.
std::uint8_t WireProtocolDecoder::ReadByte() {
    std::uint8_t b = 0;
    ReadBytes(&b, 1);
    return b;
}

void WireProtocolDecoder::FreeSpace(std::int32_t n) {
    n = std::clamp(n, 0, dataSize_);
    dataOffset_ += n;
    if (dataOffset_ >= bufferSize_) dataOffset_ -= bufferSize_;
    dataSize_ -= n;
}

}  // namespace QM::Net
