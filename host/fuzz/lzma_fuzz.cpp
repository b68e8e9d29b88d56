// Fuzz target: any bytes as an LZMA container. Decoding must give true or false, never crash,
// never reserve memory from the size field; a stream that decodes must survive a re-encode.

#include <cstdint>
#include <vector>

#include "engine/log/log.h"
#include "host/lzma_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        engine::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    std::vector<std::uint8_t> out;
    bool ok = QM::LZMAtools::DecompressLZMAByteArrayToByteArray({data, size}, out);
    if (ok && out.size() < (1u << 20)) {
        auto again = QM::LZMAtools::CompressByteArrayToLZMAByteArray(
            out, QM::LZMAtools::LZMADictionarySize::Dict256KiB);
        std::vector<std::uint8_t> back;
        if (!QM::LZMAtools::DecompressLZMAByteArrayToByteArray(again, back) || back != out) __builtin_trap();
    }
    return 0;
}
