#pragma once
// FileHelper: the file operations of the resource and update code. EncodeHelpers: big-endian
// integer reads from a binary stream.
//
// Everything is synchronous on the calling thread and keeps no state. Failures of the file system
// are raised (std::filesystem::filesystem_error, std::ios_base::failure, std::runtime_error) unless
// an operation says otherwise; missing sources are reported by results (false, 0, empty).
//
// File attributes on this platform: Hidden is a name starting with '.', ReadOnly a file without
// the owner's write permission, Directory a folder; System is never set.

#include <cstdint>
#include <functional>
#include <istream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loop/routine.h"

namespace QM {

enum class FileAttributes : std::uint32_t {
    None = 0,
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    Directory = 16,
    Normal = 128,
};
constexpr FileAttributes operator|(FileAttributes a, FileAttributes b) {
    return static_cast<FileAttributes>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasAny(FileAttributes a, FileAttributes filter) {
    return (static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(filter)) != 0;
}

class FileHelper {
  public:
    using Bytes = std::vector<std::uint8_t>;
    using NotifyCallback = std::function<void(const std::string&)>;

    // Copies the packed file src (a name inside the application package) to dest: false when the
    // package has no such file; otherwise creates dest's folder, replaces dest and returns true.
    // A failure while copying is raised after both files are closed.
    static bool CopyPackedFile(const std::string& src, const std::string& dest);
    // One-step routines for routines resumed once per frame: the first step yields the result.
    static engine::ValueRoutine<bool> CopyFileDirectOrWWW(std::string src, std::string dest);
    // The packed file's bytes, or an empty array when the package has no such file.
    static engine::ValueRoutine<Bytes> ReadTextDirectOrWWW(std::string filePath);

    // The attributes of an existing file or folder (None when it does not exist).
    static FileAttributes GetAttributes(const std::string& path);

    // False when src does not exist; otherwise creates dest's folder and copies (an existing dest
    // is replaced only with overwrite, else the platform's error is raised) and returns true.
    static bool CopyFile(const std::string& src, const std::string& dest, bool overwrite = false);
    // Deletes every file, then every folder (with its content), directly in path that carries none
    // of the attributes in filter. A missing folder is left alone.
    static void DeleteAllChild(const std::string& path, FileAttributes filter);
    // The file's length in bytes, 0 when it does not exist.
    static std::int64_t GetFileSize(const std::string& file_path);
    // The text before the last '.', the whole text when there is none (a folder's dot counts).
    static std::string GetPathWithoutExtension(std::string_view full_name);
    // absolute_path with '/' separators, from after the last occurrence of root_path on.
    static std::string AbsoluteToRelativePath(std::string_view root_path, std::string_view absolute_path);

    // MD5 of the file's bytes as 32 lower-case hex digits; a missing or unreadable file raises.
    static std::string GetFileMd5Hash(const std::string& filename);
    // False when either is empty; otherwise equality ignoring letter case.
    static bool VerifyMd5Hash(std::string_view hashOrigin, std::string_view hashCompare);
    // Copies the tree below scr_folder into dest_folder, skipping ignored extensions and folders
    // and existing targets (replaced with is_cover). A failure is logged with its message and the
    // copy goes on with the next folder; the result is false when anything failed.
    static bool CopyDirectoryAllChildren(const std::string& scr_folder, const std::string& dest_folder,
                                         const std::vector<std::string>& ignore_extensions = {},
                                         const std::vector<std::string>& ignore_folders = {},
                                         bool is_cover = false, const NotifyCallback& notify_callback = {});
    // True when the extension of file_name (with its '.', empty when none) equals an entry.
    static bool IsIgnoreFile(std::string_view file_name, const std::vector<std::string>& ignore_extensions);
    // True when the last name of full_name equals an entry.
    static bool IsIgnoreFolder(std::string_view full_name, const std::vector<std::string>& ignore_folders);
    // UTF-8 bytes of text, no byte-order mark.
    static void WriteTextToFile(const std::string& path, std::string_view text);
    // Creates path's folder, creates or truncates the file and writes bytes[0..length) when
    // length > 0 (an empty array leaves the file empty). A length beyond the array raises std::out_of_range
    // before the file is touched.
    static void WriteBytesToFile(const std::string& path, std::span<const std::uint8_t> bytes, int length);
    // Sum over every file below the folder of its length in whole KiB; 0 when it does not exist.
    static int GetAllFileSize(const std::string& filePath);

    // The extension as the callers see it: from the last '.' of the last name, "" when none.
    static std::string GetExtension(std::string_view path);
};

// Raised when a stream ends before the bytes asked for.
class EndOfStreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EncodeHelpers {
  public:
    // Reads byteCount bytes; fewer available raises EndOfStreamError
    // "{0} bytes required from stream, but only {1} returned.".
    static std::vector<std::uint8_t> ReadBytesRequired(std::istream& reader, int byteCount);
    static std::uint16_t ReadUInt16BE(std::istream& reader);
    static std::int16_t ReadInt16BE(std::istream& reader);
    static std::uint32_t ReadUInt32BE(std::istream& reader);
    static std::int32_t ReadInt32BE(std::istream& reader);
    // Reverses b in place and returns it.
    static std::vector<std::uint8_t>& Reverse(std::vector<std::uint8_t>& b);
};

}  // namespace QM
