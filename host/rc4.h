#pragma once
// RC4: the published RC4 stream cipher; the same calls encrypt and decrypt.
//
// Thread safety: none; one instance per thread. The state changes with every byte processed.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace QM {

class RC4 {
  public:
    static constexpr int STATE_LENGTH = 256;

    // Runs the key schedule. An empty key has no schedule and raises std::invalid_argument.
    explicit RC4(std::span<const std::uint8_t> key);
    // Runs the key schedule with a new key and resets both indices.
    void SetKey(std::span<const std::uint8_t> keyBytes);
    // XORs length input bytes from inOff with the key stream into output from outOff. Ranges
    // outside either buffer raise std::out_of_range before anything is processed.
    void ProcessBytes(std::span<const std::uint8_t> input, int inOff, int length,
                      std::span<std::uint8_t> output, int outOff);
    // Runs the key schedule again with the current key.
    void Reset();

  private:
    std::vector<std::uint8_t> key_;
    std::array<std::uint8_t, STATE_LENGTH> state_{};
    std::uint8_t x_ = 0, y_ = 0;
};

}  // namespace QM
