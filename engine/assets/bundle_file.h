#pragma once
// The asset-bundle file: one file holding named assets.
//
// Layout (little-endian):
//   header  "QMAB" | u32 format (1) | u32 entry count | u32 reserved (0) | u64 index size
//   index   per entry: u8 kind | u16 name length | name bytes | u64 offset | u64 size
//   data    the payloads, at the offsets the index gives (from the start of the file)
// Names are lower-case asset paths ("assets/res/ui/panel.prefab"); scene entries use the
// scene's project path. Every number read from a file is checked against the file's size before
// use, and a damaged file is told apart from a missing one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"

namespace engine {

struct BundleEntry {
    std::string name;  // lower-case path
    AssetKind kind = AssetKind::Bytes;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

class BundleFile {
  public:
    static constexpr std::uint32_t kFormat = 1;
    static constexpr std::size_t kHeaderSize = 24;
    static constexpr std::size_t kMaxNameLength = 4096;

    enum class Status { Ok, Missing, Corrupt };

    // Reads and checks the index of the file at `path`. On Corrupt, `error` says what is wrong.
    static Status ReadIndex(const std::string& path, std::vector<BundleEntry>& entries, std::string* error);
    // The same for a whole file in memory.
    static Status ParseIndex(std::span<const std::uint8_t> file, std::vector<BundleEntry>& entries,
                             std::string* error);
};

// Collects assets and writes one bundle file. Names are lower-cased; a name added twice keeps the
// first payload (and Add returns false).
class BundleWriter {
  public:
    bool Add(std::string_view name, AssetKind kind, std::span<const std::uint8_t> payload);
    bool Add(std::string_view name, AssetKind kind, std::string_view payload);
    std::size_t size() const { return entries_.size(); }
    // Writes the file, replacing what was there (through a temporary name). Throws on IO errors.
    void Write(const std::string& path) const;
    std::vector<std::uint8_t> Serialize() const;

  private:
    struct Item {
        std::string name;
        AssetKind kind;
        std::vector<std::uint8_t> payload;
    };
    std::vector<Item> entries_;
};

std::string ToLowerAscii(std::string_view s);

}  // namespace engine
