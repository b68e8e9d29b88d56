/*
 * Reads, checks and writes the bundle format. Reading fetches the fixed header first, then just
 * the index, and passes both to one parser that also serves whole files in memory; payloads are
 * left for the caller to read by offset. Writing collects payloads under unique lower-case names,
 * computes every offset from the index size, and swaps the finished file into place.
 */
#include "engine/assets/bundle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

#include <fmt/format.h>

namespace engine {
namespace {

constexpr char kMagic[4] = {'Q', 'M', 'A', 'B'};
// Bytes an index entry takes besides its name: kind, name length, offset and size, 19 in all.
constexpr std::size_t kEntryFixed = 1 + 2 + 8 + 8;

// Little-endian read, starting from the last byte: 34 12 (hex) becomes 0x12, then 0x1234. The
// caller must have checked that the bytes lie inside the span.
std::uint64_t Get(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

BundleFile::Status Corrupt(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return BundleFile::Status::Corrupt;
}

// Checks the header and index; `fileSize` bounds every offset. `head` holds the header and the
// whole index (it may be shorter than the file).
BundleFile::Status ParseHead(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                             std::vector<BundleEntry>& entries, std::string* error) {
    entries.clear();
    if (head.size() < BundleFile::kHeaderSize) return Corrupt(error, "file shorter than the bundle header");
    if (std::memcmp(head.data(), kMagic, 4) != 0) return Corrupt(error, "not an asset bundle (bad magic)");
    auto format = Get(head, 4, 4);
    if (format != BundleFile::kFormat)
        return Corrupt(error, fmt::format("unsupported bundle format {}", format));
    auto count = Get(head, 8, 4);
    auto indexSize = Get(head, 16, 8);
    // Subtracting from the file size avoids the overflow that adding a huge indexSize to the
    // header size could cause. Callers pass a fileSize of at least the header size, so this can't
    // wrap.
    if (indexSize > fileSize - BundleFile::kHeaderSize)
        return Corrupt(error, "index runs past the end of the file");
    // Bounds the count before reserve() allocates for it: a 190-byte index can hold at most 10
    // entries.
    if (count > indexSize / kEntryFixed) return Corrupt(error, "entry count does not fit the index");
    if (head.size() < BundleFile::kHeaderSize + indexSize) return Corrupt(error, "index truncated");
    std::uint64_t dataStart = BundleFile::kHeaderSize + indexSize;
    std::size_t at = BundleFile::kHeaderSize;
    std::size_t end = static_cast<std::size_t>(dataStart);
    entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        // The checks in this loop keep at from passing end, so end - at can't wrap.
        if (end - at < kEntryFixed) return Corrupt(error, fmt::format("entry {} truncated", i));
        auto kind = static_cast<std::uint8_t>(head[at]);
        auto nameLen = static_cast<std::size_t>(Get(head, at + 1, 2));
        if (!IsValidAssetKind(kind))
            return Corrupt(error, fmt::format("entry {} has unknown kind {}", i, kind));
        if (nameLen == 0 || end - at - kEntryFixed < nameLen)
            return Corrupt(error, fmt::format("entry {} name length out of range", i));
        BundleEntry e;
        e.kind = static_cast<AssetKind>(kind);
        e.name.assign(reinterpret_cast<const char*>(head.data() + at + 3), nameLen);
        // The fields after the name shift with its length. For a 5-byte name the offset sits at +8
        // and the size at +16, and the entry ends at +24, which is 19 + 5.
        e.offset = Get(head, at + 3 + nameLen, 8);
        e.size = Get(head, at + 11 + nameLen, 8);
        at += kEntryFixed + nameLen;
        // The offset is tested before the subtraction so that it can't wrap. In a 1000-byte file,
        // offset 900 allows size 100 but not 101; an empty payload may start exactly at the end.
        if (e.offset < dataStart || e.offset > fileSize || e.size > fileSize - e.offset)
            return Corrupt(error, fmt::format("entry {} ({}) lies outside the file", i, e.name));
        entries.push_back(std::move(e));
    }
    // Leftover bytes mean that count and index size disagree, so the index is rejected even though
    // each entry parsed.
    if (at != end) return Corrupt(error, "index size does not match its entries");
    return BundleFile::Status::Ok;
}

}  // namespace

std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

BundleFile::Status BundleFile::ParseIndex(std::span<const std::uint8_t> file,
                                          std::vector<BundleEntry>& entries, std::string* error) {
    return ParseHead(file, file.size(), entries, error);
}

BundleFile::Status BundleFile::ReadIndex(const std::string& path, std::vector<BundleEntry>& entries,
                                         std::string* error) {
    // Cleared here too, so that failures before ParseHead leave no stale entries behind.
    entries.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = fmt::format("cannot open {}", path);
        return Status::Missing;
    }
    struct stat st {};
    Status status = Status::Corrupt;
    std::vector<std::uint8_t> head(kHeaderSize);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = Corrupt(error, "not a regular file");
    } else if (static_cast<std::uint64_t>(st.st_size) < kHeaderSize ||
               ::pread(fd, head.data(), kHeaderSize, 0) != static_cast<ssize_t>(kHeaderSize)) {
        status = Corrupt(error, "file shorter than the bundle header");
    } else {
        auto fileSize = static_cast<std::uint64_t>(st.st_size);
        auto indexSize = Get(head, 16, 8);
        // The size test must come before the resize below, which would otherwise allocate whatever
        // length a damaged header claims.
        if (std::memcmp(head.data(), kMagic, 4) != 0 || indexSize > fileSize - kHeaderSize) {
            status = ParseHead(head, fileSize, entries, error);  // reports the exact fault
        } else {
            head.resize(kHeaderSize + static_cast<std::size_t>(indexSize));
            auto want = static_cast<ssize_t>(indexSize);
            if (::pread(fd, head.data() + kHeaderSize, static_cast<std::size_t>(indexSize), kHeaderSize) !=
                want)
                status = Corrupt(error, "index truncated");
            else
                status = ParseHead(head, fileSize, entries, error);
        }
    }
    ::close(fd);
    return status;
}

bool BundleWriter::Add(std::string_view name, AssetKind kind, std::span<const std::uint8_t> payload) {
    // Lower-casing comes first so that the length and duplicate tests see the stored form. A bad
    // name throws, while a duplicate just returns false.
    auto lower = ToLowerAscii(name);
    if (lower.empty() || lower.size() > BundleFile::kMaxNameLength)
        throw std::invalid_argument("bad asset name");
    for (const auto& e : entries_)
        if (e.name == lower) return false;
    entries_.push_back({std::move(lower), kind, std::vector<std::uint8_t>(payload.begin(), payload.end())});
    return true;
}

bool BundleWriter::Add(std::string_view name, AssetKind kind, std::string_view payload) {
    return Add(
        name, kind,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

std::vector<std::uint8_t> BundleWriter::Serialize() const {
    std::uint64_t indexSize = 0;
    for (const auto& e : entries_) indexSize += kEntryFixed + e.name.size();
    std::vector<std::uint8_t> out;
    out.insert(out.end(), kMagic, kMagic + 4);
    Put(out, BundleFile::kFormat, 4);
    Put(out, entries_.size(), 4);
    Put(out, 0, 4);
    Put(out, indexSize, 8);
    // Payloads start right after the index. With two 5-byte names the index takes 48 bytes, so
    // data starts at 72, and a 10-byte first payload puts the second at 82.
    std::uint64_t offset = BundleFile::kHeaderSize + indexSize;
    for (const auto& e : entries_) {
        out.push_back(static_cast<std::uint8_t>(e.kind));
        Put(out, e.name.size(), 2);
        out.insert(out.end(), e.name.begin(), e.name.end());
        Put(out, offset, 8);
        Put(out, e.payload.size(), 8);
        offset += e.payload.size();
    }
    // Must follow the same order as the index loop, because the offsets were summed in that order.
    for (const auto& e : entries_) out.insert(out.end(), e.payload.begin(), e.payload.end());
    return out;
}

void BundleWriter::Write(const std::string& path) const {
    auto bytes = Serialize();
    std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    auto tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + tmp);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes buffered data, so the check after it also catches late write errors
        // before the rename.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    // The temporary file sits beside the target, so readers opening the path find the old file or
    // the complete new one, not a half-written one.
    std::filesystem::rename(tmp, target);
}

}  // namespace engine
