#pragma once
// Constant-database files in the published cdb layout: a 2048-byte header of 256 (table position,
// slot count) pairs, records (key length, data length, key, data) from byte 2048, then one
// open-addressing hash table per bucket. Every integer is 32-bit little-endian.
//
// CdbReader thread safety: Find, FindNext and FindStart hold the reader's lock for their whole run,
// so several threads may look up on one reader. The search state belongs to the reader: two
// interleaved FindNext sequences disturb each other. Of several records with one key, Find returns
// the one added last and FindNext the earlier ones in turn.
//
// Bad files: the reader checks every table position, slot, record position and length read from
// the file against the file's size before using it. A corrupt file finds nothing (Corrupt() tells
// it from "not found"); it never allocates from a length in the file or reads past the end.
// The file is mapped read-only; it must not be truncated in place while a reader is open
// (replacing it by rename is fine).
//
// CdbWriter and CdbEntryEnumerator are used by one thread at a time.

#include <array>
#include <cstdint>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace QM {

using CdbBytes = std::vector<std::uint8_t>;

// The errors of this file format: "invalid cdb format", "CDB file is too big." and the importer's.
class CdbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CdbUtils {
  public:
    static constexpr std::uint32_t kHashStart = 5381;
    static std::uint32_t Hash(std::span<const std::uint8_t> key);
    // The next four bytes as a little-endian integer; a short read raises CdbError.
    static std::int32_t ReadLittleEndianInt32(std::istream& stream);
    static void WriteLittleEndianInt32(std::ostream& stream, std::int32_t value);
};

struct CdbEntry {
    CdbBytes Key;
    CdbBytes Data;
};

// All records in file order. A record cut short by the end of the file (or the end of the
// records) raises CdbError "invalid cdb format".
class CdbEntryEnumerator {
  public:
    explicit CdbEntryEnumerator(const std::string& fileName);  // a missing file raises
    ~CdbEntryEnumerator();
    CdbEntryEnumerator(CdbEntryEnumerator&& other) noexcept;
    CdbEntryEnumerator(const CdbEntryEnumerator&) = delete;
    CdbEntryEnumerator& operator=(const CdbEntryEnumerator&) = delete;
    CdbEntryEnumerator& operator=(CdbEntryEnumerator&&) = delete;

    bool MoveNext();
    const CdbEntry& Current() const { return current_; }
    void Reset();
    void Close();

  private:
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::uint64_t endOfData_ = 0;
    std::uint64_t pos_ = 2048;
    CdbEntry current_;
};

class CdbReader {
  public:
    // Opens the file; a missing or unreadable file raises std::system_error.
    explicit CdbReader(const std::string& filepath);
    ~CdbReader();
    CdbReader(const CdbReader&) = delete;
    CdbReader& operator=(const CdbReader&) = delete;

    // Starts a new search and returns the first record of key (the last added), or nothing.
    std::optional<CdbBytes> Find(std::span<const std::uint8_t> key);
    std::optional<CdbBytes> Find(std::string_view key) { return Find(AsBytes(key)); }
    // The next record of the current search, or nothing when the search is over.
    std::optional<CdbBytes> FindNext(std::span<const std::uint8_t> key);
    std::optional<CdbBytes> FindNext(std::string_view key) { return FindNext(AsBytes(key)); }
    // Ends the current search; the next FindNext starts a new one.
    void FindStart(std::span<const std::uint8_t> key);
    void Close();
    void Dispose() { Close(); }
    // True once a lookup met a position or length that does not fit the file.
    bool Corrupt() const;

    static CdbEntryEnumerator Entries(const std::string& fileName) { return CdbEntryEnumerator(fileName); }

  private:
    static std::span<const std::uint8_t> AsBytes(std::string_view s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }
    std::optional<CdbBytes> FindNextLocked(std::span<const std::uint8_t> key);
    bool Fits(std::uint64_t pos, std::uint64_t len) const { return pos <= size_ && len <= size_ - pos; }
    std::uint32_t U32(std::uint64_t pos) const;

    mutable std::mutex mutex_;
    const std::uint8_t* map_ = nullptr;
    std::uint64_t size_ = 0;
    bool open_ = false;
    bool corrupt_ = false;
    std::optional<std::array<std::uint32_t, 512>> slotTable_;
    std::uint32_t numberOfHashSlotsSearched_ = 0;
    std::uint32_t currentKeyHashValue_ = 0;
    std::uint32_t numberOfHashSlots_ = 0;
    std::uint64_t currentKeyHashTablePos_ = 0;
    std::uint64_t currentKeyPos_ = 0;
};

struct CdbHashPointer {
    std::uint32_t HashValue;
    std::uint32_t EntryPos;
};

class CdbWriter {
  public:
    static constexpr std::uint64_t kMaxPosition = 0x7FFFFFFF;

    // Creates the file, which must not exist yet (else std::system_error).
    explicit CdbWriter(const std::string& filePath);
    // Finishes the file when still open; a failure then is logged, not raised.
    ~CdbWriter();
    CdbWriter(const CdbWriter&) = delete;
    CdbWriter& operator=(const CdbWriter&) = delete;

    void Add(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
    void Add(std::string_view key, std::string_view data);
    // Writes the hash tables and the header and closes the file; nothing when already finished.
    void Finish();
    void Dispose() { Finish(); }

    // Imports a text dump ("+klen,dlen:key->data\n" per record, ended by a lone "\n" or the end)
    // through tempFilePath, moved to cdbFilePath only after a complete import. Records whose data
    // is a key of ignoreCdb are left out. Errors raise CdbError with the importer's texts.
    static void Make(const std::string& dataFilePath, const std::string& cdbFilePath,
                     const std::string& tempFilePath, CdbReader* ignoreCdb = nullptr);
    static void Make(std::istream& input, const std::string& cdbFilePath, const std::string& tempFilePath,
                     CdbReader* ignoreCdb = nullptr);

  private:
    void Advance(std::uint64_t by);
    void WriteAll(const void* data, std::size_t n);
    void WriteU32(std::uint32_t v);
    void Flush();

    int fd_ = -1;
    std::vector<CdbHashPointer> hashPointers_;
    std::array<std::uint32_t, 256> tableCount_{};
    std::array<std::uint32_t, 256> tableStart_{};
    std::uint64_t currentKeyPos_ = 2048;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace QM
