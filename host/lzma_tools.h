#pragma once
// LZMAtools: files and byte arrays in the classic LZMA container.
//
// Container (little-endian): 1 property byte ((pb * 5 + lp) * 9 + lc), 4 bytes dictionary size,
// 8 bytes uncompressed size (the exact length compressed), then the LZMA stream without an end
// marker. Written with lc 3, lp 0, pb 2 (property byte 0x5D) and 32 fast bytes.
//
// Thread safety: no state is shared between calls; any number may run at once on any threads.
// Compressing operations raise every failure (std::runtime_error, std::ios_base::failure).
// Decompressing operations never raise: a decoding failure is logged once as an error and gives
// false; a file that cannot be opened gives false without a log.
//
// Bad input: the size field is never trusted for memory. Output grows as it is decoded, the
// decoder runs under a memory limit (a forged dictionary size fails instead of allocating), and a
// truncated or damaged stream gives false. Streams with the size "unknown" (all bits set) and an
// end marker, as other tools write them, are accepted too.

#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace QM {

class LZMAtools {
  public:
    static constexpr const char* EXTENSION = ".7z";

    enum class LZMADictionarySize : std::uint32_t {
        Dict256KiB = 262144,
        Dict512KiB = 524288,
        Dict1MiB = 1048576,
        Dict2MiB = 2097152,
        Dict4MiB = 4194304,
    };
    static constexpr LZMADictionarySize kDefaultDictionary = LZMADictionarySize::Dict4MiB;
    // Upper bound on the decoder's own memory: our files use at most 4 MiB dictionaries (about
    // 4.3 MiB of decoder), other tools at most 64 MiB; a header asking for more fails.
    static constexpr std::uint64_t kDecoderMemoryLimit = 80ull << 20;
    static constexpr std::size_t kHeaderSize = 13;

    using Bytes = std::vector<std::uint8_t>;

    static void CompressFileToLZMAFile(const std::string& inFile, const std::string& outFile);
    static void CompressFileToLZMAFile(const std::string& inFile, const std::string& outFile,
                                       LZMADictionarySize dictSize);
    static void CompressByteArrayToLZMAFile(std::span<const std::uint8_t> inByteArray,
                                            const std::string& outFile);
    static void CompressByteArrayToLZMAFile(std::span<const std::uint8_t> inByteArray,
                                            const std::string& outFile, LZMADictionarySize dictSize);
    static Bytes CompressByteArrayToLZMAByteArray(std::span<const std::uint8_t> inByteArray);
    static Bytes CompressByteArrayToLZMAByteArray(std::span<const std::uint8_t> inByteArray,
                                                  LZMADictionarySize dictSize);

    static bool DecompressLZMAFileToFile(const std::string& inFile, const std::string& outFile);
    // (sic) the name the callers use. outByteArray holds what was decoded, also on false.
    static bool DecompressLMZAFileToByteArray(const std::string& inFile, Bytes& outByteArray);
    static bool DecompressLZMAByteArrayToFile(std::span<const std::uint8_t> inByteArray,
                                              const std::string& outFile);
    static bool DecompressLZMAByteArrayToByteArray(std::span<const std::uint8_t> inByteArray,
                                                   Bytes& outByteArray);

    // The stream cores. Compress needs a seekable input (its length goes into the header).
    static void Compress(std::istream& input, std::ostream& output);
    static void Compress(std::istream& input, std::ostream& output, LZMADictionarySize dictSize);
    static bool Decompress(std::istream& input, std::ostream& output);
};

}  // namespace QM
