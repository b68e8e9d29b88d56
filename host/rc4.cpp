/*
 * XORs data with a key stream drawn from a permuted 256-byte table. The position carries over
 * between calls, so two calls of 10 bytes equal one of 20, and decrypting must start from the same
 * position as encrypting, normally after Reset.
 */
#include "host/rc4.h"

#include <stdexcept>
#include <utility>

namespace QM {

RC4::RC4(std::span<const std::uint8_t> key) {
    SetKey(key);
}

void RC4::SetKey(std::span<const std::uint8_t> keyBytes) {
    // Reset takes an index modulo the key length, which must not be 0.
    if (keyBytes.empty()) throw std::invalid_argument("RC4 key must not be empty");
    key_.assign(keyBytes.begin(), keyBytes.end());
    Reset();
}

void RC4::Reset() {
    x_ = y_ = 0;
    for (int i = 0; i < STATE_LENGTH; ++i) state_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < STATE_LENGTH; ++i) {
        j = static_cast<std::uint8_t>(j + state_[i] + key_[i % key_.size()]);
        std::swap(state_[i], state_[j]);
    }
}

void RC4::ProcessBytes(std::span<const std::uint8_t> input, int inOff, int length,
                       std::span<std::uint8_t> output, int outOff) {
    // Negatives are rejected first; the sum is then made in size_t, where it cannot overflow int.
    if (inOff < 0 || length < 0 || outOff < 0 || static_cast<std::size_t>(inOff) + length > input.size())
        throw std::out_of_range("input buffer too short");
    if (static_cast<std::size_t>(outOff) + length > output.size())
        throw std::out_of_range("output buffer too short");
    for (int i = 0; i < length; ++i) {
        // The casts wrap both indices at 256, keeping them inside the table.
        x_ = static_cast<std::uint8_t>(x_ + 1);
        y_ = static_cast<std::uint8_t>(y_ + state_[x_]);
        std::swap(state_[x_], state_[y_]);
        std::uint8_t k = state_[static_cast<std::uint8_t>(state_[x_] + state_[y_])];
        output[static_cast<std::size_t>(outOff + i)] = input[static_cast<std::size_t>(inOff + i)] ^ k;
    }
}

}  // namespace QM
