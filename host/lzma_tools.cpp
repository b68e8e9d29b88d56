/*
 * Drives liblzma's streaming coder through two loops, Encode and Decode, which know their data
 * only as a read function and a write function. Small adapters make such functions from spans,
 * vectors and streams, and the public methods open the two ends, choose adapters and run one loop.
 * Data moves through fixed 64 KiB buffers. Failures travel as exceptions: the compressing side
 * lets them out, while Decode ends them in a log line and false.
 */
#include "host/lzma_tools.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "engine/log/log.h"

namespace QM {
namespace {

constexpr std::uint32_t kLc = 3, kLp = 0, kPb = 2, kFastBytes = 32;
constexpr std::size_t kChunk = 64 * 1024;

// Reads up to n bytes into buf; 0 means end of input. Throws on an I/O failure.
using ReadFn = std::function<std::size_t(std::uint8_t* buf, std::size_t n)>;
// Writes all n bytes or throws.
using WriteFn = std::function<void(const std::uint8_t* buf, std::size_t n)>;

const char* Describe(lzma_ret r) {
    switch (r) {
        case LZMA_MEM_ERROR:
            return "out of memory (LZMA_MEM_ERROR)";
        case LZMA_MEMLIMIT_ERROR:
            return "decoder memory limit exceeded (LZMA_MEMLIMIT_ERROR)";
        case LZMA_FORMAT_ERROR:
            return "not an LZMA container (LZMA_FORMAT_ERROR)";
        case LZMA_OPTIONS_ERROR:
            return "unsupported coder properties (LZMA_OPTIONS_ERROR)";
        case LZMA_DATA_ERROR:
            return "compressed data is corrupt (LZMA_DATA_ERROR)";
        case LZMA_BUF_ERROR:
            return "compressed data is truncated (LZMA_BUF_ERROR)";
        case LZMA_PROG_ERROR:
            return "coder misuse (LZMA_PROG_ERROR)";
        default:
            return "unexpected coder result";
    }
}

// Frees the coder on every way out, exceptions included. lzma_end accepts a stream that was only
// initialised, so the guard can exist before the coder does.
struct StreamGuard {
    lzma_stream s = LZMA_STREAM_INIT;
    ~StreamGuard() { lzma_end(&s); }
};

void Encode(std::uint64_t size, const ReadFn& read, const WriteFn& write, std::uint32_t dictSize) {
    lzma_options_lzma opt;
    // The preset call returns true on failure. It fills the whole struct, and the lines below
    // replace only some of its fields.
    if (lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT)) throw std::runtime_error("LZMA preset unavailable");
    opt.dict_size = dictSize;
    opt.lc = kLc;
    opt.lp = kLp;
    opt.pb = kPb;
    opt.nice_len = kFastBytes;
    opt.ext_flags = 0;  // no end marker: the header carries the exact size
    opt.ext_size_low = 0;
    opt.ext_size_high = 0;
    // This filter ID honours ext_flags, which the plain LZMA1 ID ignores. The second entry marks
    // the end of the array for liblzma.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

    StreamGuard g;
    lzma_ret r = lzma_raw_encoder(&g.s, filters);
    if (r != LZMA_OK) throw std::runtime_error(std::string("LZMA encoder: ") + Describe(r));

    // A raw encoder emits the bare LZMA stream, so the header is built by hand: 1 + 4 + 8 = 13
    // bytes.
    std::uint8_t head[LZMAtools::kHeaderSize];
    // (2 * 5 + 0) * 9 + 3 = 93, which is 0x5D.
    head[0] = static_cast<std::uint8_t>((kPb * 5 + kLp) * 9 + kLc);
    // Lowest byte first: 262144 is 0x00040000 and is stored as 00 00 04 00.
    for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<std::uint8_t>(dictSize >> (8 * i));
    for (int i = 0; i < 8; ++i) head[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    write(head, sizeof head);

    std::vector<std::uint8_t> in(kChunk), out(kChunk);
    std::uint64_t consumed = 0;
    lzma_action action = LZMA_RUN;
    g.s.next_out = out.data();
    g.s.avail_out = out.size();
    for (;;) {
        // Refills only when the coder has used up its input. A read of 0 bytes switches to
        // LZMA_FINISH, and read is not called again after that.
        if (g.s.avail_in == 0 && action == LZMA_RUN) {
            std::size_t n = read(in.data(), in.size());
            consumed += n;
            g.s.next_in = in.data();
            g.s.avail_in = n;
            if (n == 0) action = LZMA_FINISH;
        }
        r = lzma_code(&g.s, action);
        // Writes a full buffer, or the partly filled last one: with 1000 bytes still free, 65536 -
        // 1000 = 64536 bytes go out.
        if (g.s.avail_out == 0 || r == LZMA_STREAM_END) {
            write(out.data(), out.size() - g.s.avail_out);
            g.s.next_out = out.data();
            g.s.avail_out = out.size();
        }
        if (r == LZMA_STREAM_END) break;
        if (r != LZMA_OK) throw std::runtime_error(std::string("LZMA encoder: ") + Describe(r));
    }
    // The header went out with the size measured beforehand. If 100 bytes were announced and 90
    // were read, the container would be wrong, so this throws; what was written stays written.
    if (consumed != size) throw std::runtime_error("LZMA encoder: input length changed while compressing");
}

// Decodes the container; on a failure logs it once and returns false. Whatever was decoded
// before the failure has been written.
bool Decode(const ReadFn& read, const WriteFn& write) {
    // The try also covers the read and write functions, so their errors and a failed allocation
    // end as false too.
    try {
        StreamGuard g;
        // This decoder parses the 13 header bytes itself, so input is fed from the first byte. A
        // dictionary that needs more than the limit shows up later, as an error from lzma_code.
        lzma_ret r = lzma_alone_decoder(&g.s, LZMAtools::kDecoderMemoryLimit);
        if (r != LZMA_OK) throw std::runtime_error(Describe(r));
        std::vector<std::uint8_t> in(kChunk), out(kChunk);
        lzma_action action = LZMA_RUN;
        g.s.next_out = out.data();
        g.s.avail_out = out.size();
        for (;;) {
            if (g.s.avail_in == 0 && action == LZMA_RUN) {
                std::size_t n = read(in.data(), in.size());
                g.s.next_in = in.data();
                g.s.avail_in = n;
                // With LZMA_FINISH and no input left, a stream that is cut short makes no more
                // progress, and liblzma answers with LZMA_BUF_ERROR instead of looping forever.
                if (n == 0) action = LZMA_FINISH;
            }
            r = lzma_code(&g.s, action);
            // Any result but LZMA_OK empties the buffer, so bytes decoded before an error are
            // still handed on. The throw must stay below this write.
            if (g.s.avail_out == 0 || r != LZMA_OK) {
                write(out.data(), out.size() - g.s.avail_out);
                g.s.next_out = out.data();
                g.s.avail_out = out.size();
            }
            if (r == LZMA_STREAM_END) return true;
            if (r != LZMA_OK) throw std::runtime_error(Describe(r));
        }
    } catch (const std::exception& e) {
        engine::Log::Errorf("[LZMAtools] Decompress failed: {}", e.what());
        return false;
    }
}

ReadFn FromSpan(std::span<const std::uint8_t> bytes) {
    // The position lives in the closure, so the reader is a one-pass cursor, and the span's bytes
    // must outlive it. 100000 bytes come as 65536, then 34464, then 0.
    return [bytes, pos = std::size_t{0}](std::uint8_t* buf, std::size_t n) mutable {
        std::size_t k = std::min(n, bytes.size() - pos);
        // An empty span may have a null pointer, which memcpy must not get even for zero bytes.
        if (k != 0) std::memcpy(buf, bytes.data() + pos, k);
        pos += k;
        return k;
    };
}

ReadFn FromStream(std::istream& in) {
    return [&in](std::uint8_t* buf, std::size_t n) -> std::size_t {
        in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
        // A short last read sets the end and fail bits, which is normal here; only the bad bit
        // means an I/O error. gcount tells how much arrived.
        if (in.bad()) throw std::runtime_error("read error");
        return static_cast<std::size_t>(in.gcount());
    };
}

WriteFn ToStream(std::ostream& out) {
    return [&out](const std::uint8_t* buf, std::size_t n) {
        out.write(reinterpret_cast<const char*>(buf), static_cast<std::streamsize>(n));
        if (!out) throw std::runtime_error("write error");
    };
}

WriteFn ToVector(LZMAtools::Bytes& v) {
    // Appends to the caller's vector, held by reference, so earlier content has to be cleared
    // before decoding.
    return [&v](const std::uint8_t* buf, std::size_t n) { v.insert(v.end(), buf, buf + n); };
}

std::ifstream OpenIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Could not open file '" + path + "'");
    return in;
}

std::ofstream OpenOut(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Could not create file '" + path + "'");
    return out;
}

std::uint64_t StreamLength(std::istream& in) {
    auto start = in.tellg();
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    // Goes back to where the caller left the stream. The length counts from there: position 10 in
    // 100 bytes gives 90.
    in.seekg(start);
    if (start < 0 || end < 0 || !in) throw std::runtime_error("LZMA encoder: input stream is not seekable");
    return static_cast<std::uint64_t>(end - start);
}

void CloseOut(std::ofstream& out, const std::string& path) {
    // Buffered bytes may reach the disk only now, so a late write error is seen here; the
    // destructor would swallow it.
    out.close();
    if (!out) throw std::runtime_error("Could not write file '" + path + "'");
}

}  // namespace

void LZMAtools::Compress(std::istream& input, std::ostream& output) {
    Compress(input, output, kDefaultDictionary);
}

void LZMAtools::Compress(std::istream& input, std::ostream& output, LZMADictionarySize dictSize) {
    std::uint64_t size = StreamLength(input);
    Encode(size, FromStream(input), ToStream(output), static_cast<std::uint32_t>(dictSize));
    output.flush();
    if (!output) throw std::runtime_error("write error");
}

bool LZMAtools::Decompress(std::istream& input, std::ostream& output) {
    bool ok = Decode(FromStream(input), ToStream(output));
    // Runs after a failed decode too, and a write error that surfaces here turns true into false.
    output.flush();
    return ok && static_cast<bool>(output);
}

void LZMAtools::CompressFileToLZMAFile(const std::string& inFile, const std::string& outFile) {
    CompressFileToLZMAFile(inFile, outFile, kDefaultDictionary);
}

void LZMAtools::CompressFileToLZMAFile(const std::string& inFile, const std::string& outFile,
                                       LZMADictionarySize dictSize) {
    // The input is opened first, so a missing input throws before OpenOut empties an existing
    // output file.
    std::ifstream in = OpenIn(inFile);
    std::ofstream out = OpenOut(outFile);
    Compress(in, out, dictSize);
    CloseOut(out, outFile);
}

void LZMAtools::CompressByteArrayToLZMAFile(std::span<const std::uint8_t> inByteArray,
                                            const std::string& outFile) {
    CompressByteArrayToLZMAFile(inByteArray, outFile, kDefaultDictionary);
}

void LZMAtools::CompressByteArrayToLZMAFile(std::span<const std::uint8_t> inByteArray,
                                            const std::string& outFile, LZMADictionarySize dictSize) {
    std::ofstream out = OpenOut(outFile);
    Encode(inByteArray.size(), FromSpan(inByteArray), ToStream(out), static_cast<std::uint32_t>(dictSize));
    CloseOut(out, outFile);
}

LZMAtools::Bytes LZMAtools::CompressByteArrayToLZMAByteArray(std::span<const std::uint8_t> inByteArray) {
    return CompressByteArrayToLZMAByteArray(inByteArray, kDefaultDictionary);
}

LZMAtools::Bytes LZMAtools::CompressByteArrayToLZMAByteArray(std::span<const std::uint8_t> inByteArray,
                                                             LZMADictionarySize dictSize) {
    Bytes out;
    Encode(inByteArray.size(), FromSpan(inByteArray), ToVector(out), static_cast<std::uint32_t>(dictSize));
    return out;
}

bool LZMAtools::DecompressLZMAFileToFile(const std::string& inFile, const std::string& outFile) {
    // Opened directly because OpenIn throws, while this method answers false.
    std::ifstream in(inFile, std::ios::binary);
    if (!in) return false;
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    bool ok = Decode(FromStream(in), ToStream(out));
    // Closed before the last check so that a failed final write counts. On false the file stays,
    // with whatever was decoded.
    out.close();
    return ok && static_cast<bool>(out);
}

bool LZMAtools::DecompressLMZAFileToByteArray(const std::string& inFile, Bytes& outByteArray) {
    std::ifstream in(inFile, std::ios::binary);
    if (!in) return false;
    // The return above leaves the vector untouched; from here it holds only this file's bytes.
    outByteArray.clear();
    return Decode(FromStream(in), ToVector(outByteArray));
}

bool LZMAtools::DecompressLZMAByteArrayToFile(std::span<const std::uint8_t> inByteArray,
                                              const std::string& outFile) {
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    bool ok = Decode(FromSpan(inByteArray), ToStream(out));
    out.close();
    return ok && static_cast<bool>(out);
}

bool LZMAtools::DecompressLZMAByteArrayToByteArray(std::span<const std::uint8_t> inByteArray,
                                                   Bytes& outByteArray) {
    // inByteArray must not view outByteArray, since clearing and appending would destroy the bytes
    // being read.
    outByteArray.clear();
    return Decode(FromSpan(inByteArray), ToVector(outByteArray));
}

}  // namespace QM
