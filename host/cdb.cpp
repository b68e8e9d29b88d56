/*
 * Reads, lists and builds constant databases, files that map byte keys to byte values. A header of
 * 256 entries comes first, then the records, then one hash table per header entry. The writer
 * appends records while remembering their hashes and positions, and Finish turns these into the
 * tables and fills in the header last. The reader maps the file and follows header, slot and
 * record to a value, keeping its place so that a search can continue to further records with the
 * same key. The enumerator ignores the tables and walks the records in file order, and the
 * importer feeds a text dump to the writer.
 */
#include "host/cdb.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "engine/log/log.h"

namespace QM {
namespace {

// 256 entries of 8 bytes, a table position and a slot count. No record can start inside the
// header, which leaves position 0 free to mark an empty slot.
constexpr std::uint64_t kHeaderBytes = 2048;

// Assembles the value from bytes, so alignment and the host's byte order don't matter: 01 02 00 00
// gives 513. Widening before the shift keeps a high p[3] from overflowing a signed int.
std::uint32_t LoadLE(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void StoreLE(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A hit waits for three lines in turn (the slot, the record, the value), each most likely out of
// every cache in a file of any size. Asking for the record and the start of its value as soon as
// the slot names them lets those misses overlap instead of following one another.
constexpr std::uint64_t kLine = 64;
// The first 256 bytes of a record are requested before its lengths are known; FindNextLocked asks
// for the remainder once it has read them.
constexpr std::uint64_t kEarlyBytes = 4 * kLine;
constexpr std::uint64_t kMaxPrefetchBytes = 64 * kLine;  // beyond that the hardware streams it

// A prefetch never faults, but it is still kept inside the mapping.
inline void PrefetchRange(const std::uint8_t* map, std::uint64_t size, std::uint64_t pos, std::uint64_t len) {
    if (pos >= size) return;
    const std::uint64_t end = std::min(size, pos + std::min(len, kMaxPrefetchBytes));
    // Starts at the beginning of the cache line so that the last line isn't missed. Position 100
    // with length 100 touches 64, 128 and 192; stepping from 100 itself would touch 100 and 164
    // and skip the line at 192.
    for (std::uint64_t p = pos & ~(kLine - 1); p < end; p += kLine) __builtin_prefetch(map + p);
}

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Reads exactly n bytes at pos; false on a short read or an I/O error.
bool PRead(int fd, void* buf, std::size_t n, std::uint64_t pos) {
    auto* out = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(fd, out, n, static_cast<off_t>(pos));
        // A signal may interrupt the call before data arrives, which calls for a retry. A result
        // of 0 is the end of the file and counts as failure, since bytes are still wanted. With n
        // = 0 the loop is skipped and the result is true, as MoveNext needs for empty keys and
        // values.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::size_t>(got);
        pos += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

// ---- CdbUtils -------------------------------------------------------------------------------

std::uint32_t CdbUtils::Hash(std::span<const std::uint8_t> key) {
    // Unsigned arithmetic wraps at 32 bits, and that is part of the file format: writer and reader
    // must compute the same value, or stored keys can't be found.
    std::uint32_t h = kHashStart;
    for (std::uint8_t b : key) h = (h * 33) ^ b;
    return h;
}

std::int32_t CdbUtils::ReadLittleEndianInt32(std::istream& stream) {
    std::uint8_t b[4];
    stream.read(reinterpret_cast<char*>(b), 4);
    if (stream.gcount() != 4) throw CdbError("invalid cdb format");
    return static_cast<std::int32_t>(LoadLE(b));
}

void CdbUtils::WriteLittleEndianInt32(std::ostream& stream, std::int32_t value) {
    std::uint8_t b[4];
    StoreLE(b, static_cast<std::uint32_t>(value));
    stream.write(reinterpret_cast<const char*>(b), 4);
}

// ---- CdbReader ------------------------------------------------------------------------------

CdbReader::CdbReader(const std::string& filepath) {
    int fd = ::open(filepath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowErrno("Could not open file '" + filepath + "'");
    open_ = true;
    struct stat st {};
    // A failed fstat, a file that isn't regular and a failed mmap don't throw. They leave the slot
    // table unset, and lookups then find nothing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<std::uint64_t>(st.st_size);
        if (size_ > 0) {
            void* m = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
            if (m != MAP_FAILED) map_ = static_cast<const std::uint8_t*>(m);
        }
        if (map_ != nullptr || size_ == 0) {
            // A shorter file's missing header bytes count as zero.
            std::array<std::uint8_t, kHeaderBytes> header{};
            if (map_ != nullptr)
                std::memcpy(header.data(), map_, std::min<std::uint64_t>(size_, kHeaderBytes));
            // Even indexes hold table positions, odd ones slot counts, so bucket b uses 2b and 2b
            // + 1.
            slotTable_.emplace();
            for (std::size_t i = 0; i < 512; ++i) (*slotTable_)[i] = LoadLE(header.data() + 4 * i);
        }
    }
    if (!map_) size_ = 0;  // no header (an input error): every lookup finds nothing
    ::close(fd);           // the mapping stays valid without the descriptor
}

CdbReader::~CdbReader() {
    Close();
}

void CdbReader::Close() {
    // The lock keeps the mapping from disappearing while a lookup reads it. A second call finds
    // map_ null and unmaps nothing, so the destructor may follow an explicit Close.
    std::lock_guard lock(mutex_);
    if (map_ != nullptr) ::munmap(const_cast<std::uint8_t*>(map_), size_);
    map_ = nullptr;
    size_ = 0;
    open_ = false;
}

bool CdbReader::Corrupt() const {
    std::lock_guard lock(mutex_);
    return corrupt_;
}

// Does no bounds check: the caller must hold the lock and have tested the position with Fits.
std::uint32_t CdbReader::U32(std::uint64_t pos) const {
    return LoadLE(map_ + pos);
}

// The argument isn't used; setting the counter to zero makes the next FindNext hash its key and
// start over.
void CdbReader::FindStart(std::span<const std::uint8_t>) {
    std::lock_guard lock(mutex_);
    numberOfHashSlotsSearched_ = 0;
}

std::optional<CdbBytes> CdbReader::Find(std::span<const std::uint8_t> key) {
    std::lock_guard lock(mutex_);
    numberOfHashSlotsSearched_ = 0;
    return FindNextLocked(key);
}

std::optional<CdbBytes> CdbReader::FindNext(std::span<const std::uint8_t> key) {
    std::lock_guard lock(mutex_);
    return FindNextLocked(key);
}

// Runs one step of a search whose position lives in the members, with the lock held by the caller.
// While the counter is zero the bucket and first slot are computed from the key; later calls
// resume behind the last slot examined. They reuse the stored hash, so FindNext must be given the
// same key until the search is restarted.
std::optional<CdbBytes> CdbReader::FindNextLocked(std::span<const std::uint8_t> key) {
    if (!open_ || !slotTable_ || map_ == nullptr) return std::nullopt;
    if (numberOfHashSlotsSearched_ == 0) {
        std::uint32_t h = CdbUtils::Hash(key);
        std::uint32_t bucket = h & 255;
        std::uint32_t slots = (*slotTable_)[2 * bucket + 1];
        if (slots == 0) return std::nullopt;
        std::uint64_t tablePos = (*slotTable_)[2 * bucket];
        if (!Fits(tablePos, std::uint64_t{slots} * 8)) {
            corrupt_ = true;
            return std::nullopt;
        }
        currentKeyHashValue_ = h;
        numberOfHashSlots_ = slots;
        currentKeyHashTablePos_ = tablePos;
        // The low 8 hash bits chose the bucket and the others choose the first slot. Hash 0x1234
        // in a table of 10 slots means bucket 52 and slot 18 % 10 = 8, which is 64 bytes into the
        // table.
        currentKeyPos_ = tablePos + std::uint64_t{(h >> 8) % slots} * 8;
    }
    const std::uint64_t tableEnd = currentKeyHashTablePos_ + std::uint64_t{numberOfHashSlots_} * 8;
    while (numberOfHashSlotsSearched_ < numberOfHashSlots_) {
        std::uint32_t slotHash = U32(currentKeyPos_);
        std::uint64_t recordPos = U32(currentKeyPos_ + 4);
        // An empty slot ends the search, because the writer would have put a further record with
        // this hash there. The counter and position don't move, so another FindNext stops here
        // again.
        if (recordPos == 0) return std::nullopt;
        // The position moves on before the record is examined, so that a hit returned below leaves
        // the search ready for the following slot. At the table's end it wraps to the first slot,
        // and the counter stops a full table from being circled forever.
        ++numberOfHashSlotsSearched_;
        currentKeyPos_ += 8;
        if (currentKeyPos_ == tableEnd) currentKeyPos_ = currentKeyHashTablePos_;
        if (slotHash != currentKeyHashValue_) continue;
        PrefetchRange(map_, size_, recordPos, kEarlyBytes);
        if (!Fits(recordPos, 8)) {
            corrupt_ = true;
            return std::nullopt;
        }
        std::uint64_t keyLength = U32(recordPos);
        // Equal hashes don't prove equal keys; comparing lengths first rejects many collisions
        // without reading the stored key.
        if (keyLength != key.size()) continue;
        std::uint64_t dataLength = U32(recordPos + 4);
        if (!Fits(recordPos + 8, keyLength) || !Fits(recordPos + 8 + keyLength, dataLength)) {
            corrupt_ = true;
            return std::nullopt;
        }
        const std::uint8_t* stored = map_ + recordPos + 8;
        if (8 + keyLength + dataLength > kEarlyBytes)
            PrefetchRange(map_, size_, recordPos + kEarlyBytes, 8 + keyLength + dataLength - kEarlyBytes);
        // With an empty key, key.data() may be null, which memcmp must not be given even for zero
        // bytes.
        if (keyLength != 0 && std::memcmp(stored, key.data(), keyLength) != 0) continue;
        // The value is copied out of the mapping, so the result stays valid after Close.
        return CdbBytes(stored + keyLength, stored + keyLength + dataLength);
    }
    return std::nullopt;
}

// ---- CdbEntryEnumerator ---------------------------------------------------------------------

CdbEntryEnumerator::CdbEntryEnumerator(const std::string& fileName) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) ThrowErrno("Could not open file '" + fileName + "'");
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        ThrowErrno("Could not read file '" + fileName + "'");
    }
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t first[4] = {0, 0, 0, 0};
    if (fileSize_ >= 4 && !PRead(fd_, first, 4, 0)) {
        ::close(fd_);
        throw CdbError("invalid cdb format");
    }
    // The first header number is the position of table 0, which the writer places right behind the
    // last record, so it marks where the records end. A file shorter than four bytes leaves it
    // zero and MoveNext yields nothing.
    endOfData_ = LoadLE(first);
}

// The source gives up its descriptor and is left with -1, so the file isn't closed twice.
CdbEntryEnumerator::CdbEntryEnumerator(CdbEntryEnumerator&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      fileSize_(other.fileSize_),
      endOfData_(other.endOfData_),
      pos_(other.pos_),
      current_(std::move(other.current_)) {}

CdbEntryEnumerator::~CdbEntryEnumerator() {
    Close();
}

void CdbEntryEnumerator::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void CdbEntryEnumerator::Reset() {
    // Returns to the first record. A closed file isn't reopened, and current_ keeps its old entry
    // until MoveNext succeeds.
    pos_ = kHeaderBytes;
}

bool CdbEntryEnumerator::MoveNext() {
    if (fd_ < 0 || pos_ >= endOfData_) return false;
    std::uint8_t lens[8];
    if (pos_ + 8 > fileSize_ || !PRead(fd_, lens, 8, pos_)) throw CdbError("invalid cdb format");
    // Held in 64 bits so that the sum of two 32-bit lengths can't wrap in the check below. The
    // subtraction there can't go below zero, as pos_ + 8 was just compared with the file size.
    std::uint64_t keyLength = LoadLE(lens), dataLength = LoadLE(lens + 4);
    // Lengths are checked against the file before anything is allocated for them.
    if (keyLength + dataLength > fileSize_ - pos_ - 8) throw CdbError("invalid cdb format");
    // The entry is filled in a local and moved over at the end, so an exception leaves current_
    // and pos_ unchanged.
    CdbEntry e;
    e.Key.resize(keyLength);
    e.Data.resize(dataLength);
    if (!PRead(fd_, e.Key.data(), keyLength, pos_ + 8) ||
        !PRead(fd_, e.Data.data(), dataLength, pos_ + 8 + keyLength))
        throw CdbError("invalid cdb format");
    current_ = std::move(e);
    pos_ += 8 + keyLength + dataLength;
    return true;
}

// ---- CdbWriter ------------------------------------------------------------------------------

CdbWriter::CdbWriter(const std::string& filePath) {
    // O_EXCL makes creation fail if the path exists, so a leftover temporary file must be removed
    // before another run.
    fd_ = ::open(filePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) ThrowErrno("Could not create file '" + filePath + "'");
    // Leaves room for the header, whose contents aren't known until Finish.
    if (::lseek(fd_, static_cast<off_t>(kHeaderBytes), SEEK_SET) < 0) {
        ::close(fd_);
        fd_ = -1;
        ThrowErrno("Could not seek in '" + filePath + "'");
    }
    // The reserved capacity doubles as the buffer's size limit in WriteAll.
    buffer_.reserve(64 * 1024);
}

CdbWriter::~CdbWriter() {
    if (fd_ < 0) return;
    try {
        // A writer destroyed without Finish still completes its file. Errors are logged here
        // because an exception must not leave a destructor.
        Finish();
    } catch (const std::exception& e) {
        engine::Log::Errorf("[CdbWriter] finishing failed: {}", e.what());
    }
}

void CdbWriter::Advance(std::uint64_t by) {
    if (currentKeyPos_ + by > kMaxPosition) throw CdbError("CDB file is too big.");
    currentKeyPos_ += by;
}

void CdbWriter::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        // write may take part of the data, so the loop continues from what was accepted.
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowErrno("Could not write the constant database");
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void CdbWriter::WriteAll(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Flushing first keeps the bytes in order when a large block bypasses the buffer. A block
    // below the capacity then fits without a reallocation, which would change the limit.
    if (buffer_.size() + n > buffer_.capacity()) Flush();
    if (n < buffer_.capacity()) {
        buffer_.insert(buffer_.end(), p, p + n);
        return;
    }
    while (n > 0) {  // large records go straight to the file
        ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ThrowErrno("Could not write the constant database");
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void CdbWriter::WriteU32(std::uint32_t v) {
    std::uint8_t b[4];
    StoreLE(b, v);
    WriteAll(b, 4);
}

void CdbWriter::Add(std::string_view key, std::string_view data) {
    Add(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

void CdbWriter::Add(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    if (fd_ < 0) throw CdbError("CDB file is already finished.");
    // The size limit is checked before anything is written, so an oversized record leaves the
    // records written so far intact.
    std::uint64_t pos = currentKeyPos_;
    // Computed in 64 bits, so the comparison sees the true end even past the 32-bit positions the
    // format can store.
    std::uint64_t end = pos + 8 + std::uint64_t{key.size()} + std::uint64_t{data.size()};
    if (pos + 8 > kMaxPosition || pos + 8 + key.size() > kMaxPosition || end > kMaxPosition)
        throw CdbError("CDB file is too big.");
    WriteU32(static_cast<std::uint32_t>(key.size()));
    WriteU32(static_cast<std::uint32_t>(data.size()));
    WriteAll(key.data(), key.size());
    WriteAll(data.data(), data.size());
    std::uint32_t h = CdbUtils::Hash(key);
    hashPointers_.push_back({h, static_cast<std::uint32_t>(pos)});
    ++tableCount_[h & 255];
    currentKeyPos_ = end;
}

// Writes the hash tables behind the records, then the header, and closes the file; a repeated call
// returns at once. Closer also releases the descriptor when a step throws, after which the
// destructor has nothing left to do.
void CdbWriter::Finish() {
    if (fd_ < 0) return;
    struct Closer {
        int& fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    } closer{fd_};

    // Counting sort by bucket. After this loop tableStart_ holds the end of each bucket, and the
    // fill below counts it down to the start: counts 2 and 1 give ends 2 and 3, then starts 0 and
    // 2.
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        total += tableCount_[i];
        tableStart_[i] = total;
    }
    std::vector<CdbHashPointer> split(hashPointers_.size());
    // Filling from the back reverses the order within a bucket. If one key was added at 2048 and
    // again at 2100, the record at 2100 enters the table first, so Find returns it and FindNext
    // then gives the older one.
    for (const auto& hp : hashPointers_) split[--tableStart_[hp.HashValue & 255]] = hp;

    std::array<std::uint8_t, kHeaderBytes> header{};
    std::vector<CdbHashPointer> table;
    for (std::size_t i = 0; i < 256; ++i) {
        std::uint32_t count = tableCount_[i];
        // Twice as many slots as entries leaves half of them empty, so probing below finds a free
        // slot and a failed lookup ends early. An empty bucket gets length 0, and its loop doesn't
        // run, which avoids a modulo by zero.
        std::uint32_t len = count * 2;
        StoreLE(header.data() + 8 * i, static_cast<std::uint32_t>(currentKeyPos_));
        StoreLE(header.data() + 8 * i + 4, len);
        table.assign(len, CdbHashPointer{0, 0});
        for (std::uint32_t u = 0; u < count; ++u) {
            const CdbHashPointer& hp = split[tableStart_[i] + u];
            std::uint32_t where = (hp.HashValue >> 8) % len;
            while (table[where].EntryPos != 0) where = (where + 1 == len) ? 0 : where + 1;
            table[where] = hp;
        }
        for (const auto& slot : table) {
            Advance(8);
            WriteU32(slot.HashValue);
            WriteU32(slot.EntryPos);
        }
    }
    // The buffered table bytes belong at the end of the file and must be out before the offset
    // moves to 0. Until the header is written its area reads as zeros, which the reader takes for
    // 256 empty tables.
    Flush();
    if (::lseek(fd_, 0, SEEK_SET) < 0) ThrowErrno("Could not seek in the constant database");
    WriteAll(header.data(), header.size());
    Flush();
    // Taking the descriptor away from Closer lets the result of close be checked, since a write
    // error may be reported that late.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) ThrowErrno("Could not close the constant database");
}

// ---- Importer -------------------------------------------------------------------------------

namespace {

// Largest value that may still take another digit: 429496720 * 10 + 9 = 4294967209, which fits in
// 32 bits.
constexpr std::uint32_t kLengthLimit = 429496720;

// Reads decimal digits up to the terminator and consumes it. No digits at all count as 0, while
// the end of the input isn't a digit and throws.
std::uint32_t ReadLength(std::istream& in, char terminator, const char* tooBig) {
    std::uint32_t value = 0;
    for (;;) {
        int c = in.get();
        if (c == terminator) return value;
        if (c < '0' || c > '9') throw CdbError("input file not in correct format");
        if (value > kLengthLimit) throw CdbError(tooBig);
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
}

// Reads n bytes, growing the buffer as they arrive so that a length in the dump never decides an
// allocation by itself.
void ReadExact(std::istream& in, std::uint32_t n, CdbBytes& out) {
    out.clear();
    // Grows by at most 1 MiB ahead of the data, so a huge length in a short dump fails after one
    // such step.
    constexpr std::size_t kStep = 1 << 20;
    while (out.size() < n) {
        std::size_t want = std::min<std::size_t>(kStep, n - out.size());
        std::size_t at = out.size();
        out.resize(at + want);
        in.read(reinterpret_cast<char*>(out.data() + at), static_cast<std::streamsize>(want));
        if (static_cast<std::size_t>(in.gcount()) != want) throw CdbError("input file is truncated");
    }
}

// Reads records of the form +3,5:one->Hello, each closed by a newline, and stops at an empty line
// or the end of the input. Lengths are counted in bytes, so keys and values may themselves contain
// newlines or "->".
void Import(std::istream& in, CdbWriter& writer, CdbReader* ignoreCdb) {
    CdbBytes key, data;
    for (;;) {
        int c = in.get();
        if (c == std::char_traits<char>::eof() || c == '\n') return;
        if (c != '+') throw CdbError("input file not in correct format");
        std::uint32_t keyLength = ReadLength(in, ',', "key length is too big");
        std::uint32_t dataLength = ReadLength(in, ':', "data length is too big");
        ReadExact(in, keyLength, key);
        if (in.get() != '-' || in.get() != '>') throw CdbError("input file not in correct format");
        ReadExact(in, dataLength, data);
        if (in.get() != '\n') throw CdbError("input file not in correct format");
        if (ignoreCdb != nullptr && ignoreCdb->Find(data)) continue;
        writer.Add(key, data);
    }
}

}  // namespace

void CdbWriter::Make(const std::string& dataFilePath, const std::string& cdbFilePath,
                     const std::string& tempFilePath, CdbReader* ignoreCdb) {
    std::ifstream in(dataFilePath, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), "Could not open file '" + dataFilePath + "'");
    Make(in, cdbFilePath, tempFilePath, ignoreCdb);
}

void CdbWriter::Make(std::istream& input, const std::string& cdbFilePath, const std::string& tempFilePath,
                     CdbReader* ignoreCdb) {
    // The database is built under the temporary name, so a failed import leaves the file at
    // cdbFilePath as it was.
    CdbWriter writer(tempFilePath);
    try {
        Import(input, writer, ignoreCdb);
    } catch (...) {
        try {
            // Completes the temporary file with the records read so far. A second failure is
            // logged, so that the throw below passes on the import error and not this one.
            writer.Finish();
        } catch (const std::exception& e) {
            engine::Log::Errorf("[CdbWriter] finishing after a failed import: {}", e.what());
        }
        throw;
    }
    // Must come before the rename, so that the final name appears with tables and header in place.
    // The rename replaces an existing file but can't cross file systems, so both paths have to be
    // on the same one.
    writer.Finish();
    std::filesystem::rename(tempFilePath, cdbFilePath);
}

}  // namespace QM
