/*
 * Copies, deletes, measures, hashes and writes files through std::filesystem and standard streams,
 * and reads big-endian integers from a stream. Nothing is kept between calls, so no order of calls
 * is needed. Small name helpers steer the bulk operations: the last path name decides hidden
 * attributes and ignored folders, the extension decides ignored files, and attributes decide what
 * a folder clean-up spares. The integer readers draw their bytes through one routine that raises
 * on a short stream.
 */
#include "host/file_helper.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/assets/package_files.h"
#include "engine/log/log.h"

namespace QM {
namespace fs = std::filesystem;

namespace {

// Trailing separators are dropped first, so "lua/data/" gives "data" and a path of separators
// alone gives an empty name.
std::string LastName(std::string_view p) {
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    auto slash = p.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

void CreateParent(const fs::path& p) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
}

}  // namespace

bool FileHelper::CopyPackedFile(const std::string& src, const std::string& dest) {
    if (!engine::PackageFiles::Exists(src)) return false;
    CreateParent(dest);
    // symlink_status looks at the link itself, so a link at dest, even a dangling one, is removed
    // instead of being written through.
    if (fs::exists(fs::symlink_status(dest))) fs::remove(dest);
    std::unique_ptr<std::istream> in = engine::PackageFiles::Open(src);
    if (!in) throw std::runtime_error("Could not open packed file '" + src + "'");
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Could not create file '" + dest + "'");
    std::vector<char> buf(64 * 1024);  // the block size changes nothing but the speed
    for (;;) {
        in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last block is normally short, which sets eofbit and failbit, so only badbit counts
        // as an error. A 100000-byte file gives reads of 65536, 34464 and then 0, which ends the
        // loop.
        if (in->bad()) throw std::runtime_error("Could not read packed file '" + src + "'");
        std::streamsize n = in->gcount();
        if (n <= 0) break;
        out.write(buf.data(), n);
        if (!out) throw std::runtime_error("Could not write file '" + dest + "'");
    }
    // Buffered bytes may be written out only on close, so a full disk can first show up in the
    // check after it.
    out.close();
    if (!out) throw std::runtime_error("Could not write file '" + dest + "'");
    return true;
}

// The strings are taken by value so that the routine's frame owns them; references could dangle by
// the time it is resumed. The whole copy runs in a single step.
engine::ValueRoutine<bool> FileHelper::CopyFileDirectOrWWW(std::string src, std::string dest) {
    bool ok = CopyPackedFile(src, dest);
    co_return ok;
}

engine::ValueRoutine<FileHelper::Bytes> FileHelper::ReadTextDirectOrWWW(std::string filePath) {
    auto bytes = engine::PackageFiles::ReadAllBytes(filePath);
    Bytes out = bytes ? std::move(*bytes) : Bytes{};
    co_return out;
}

FileAttributes FileHelper::GetAttributes(const std::string& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return FileAttributes::None;
    FileAttributes a = FileAttributes::None;
    if (fs::is_directory(st)) a = a | FileAttributes::Directory;
    if (LastName(path).starts_with('.')) a = a | FileAttributes::Hidden;
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) a = a | FileAttributes::ReadOnly;
    // Normal is returned only when no other flag was set, which leaves None to mean a path that is
    // missing or cannot be queried.
    return a == FileAttributes::None ? FileAttributes::Normal : a;
}

bool FileHelper::CopyFile(const std::string& src, const std::string& dest, bool overwrite) {
    if (!fs::is_regular_file(src)) return false;
    CreateParent(dest);
    fs::copy_file(src, dest, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none);
    return true;
}

void FileHelper::DeleteAllChild(const std::string& path, FileAttributes filter) {
    if (!fs::is_directory(path)) return;
    // Entries are listed before any is removed, because a directory iterator gives no guarantee
    // about entries changed during the walk.
    std::vector<fs::path> files, folders;
    for (const auto& e : fs::directory_iterator(path))
        (e.is_directory() ? folders : files).push_back(e.path());
    for (const auto& f : files) {
        // GetAttributes gives None for a dangling link, so no filter holds it back; symlink_status
        // still sees the link and lets it be removed.
        if (!HasAny(GetAttributes(f.string()), filter) && fs::exists(fs::symlink_status(f))) fs::remove(f);
    }
    for (const auto& d : folders) {
        // The filter is tested on the folder itself only; its content goes with it, whatever
        // attributes that has.
        if (!HasAny(GetAttributes(d.string()), filter) && fs::exists(d)) fs::remove_all(d);
    }
}

std::int64_t FileHelper::GetFileSize(const std::string& file_path) {
    std::error_code ec;
    if (!fs::is_regular_file(file_path, ec)) return 0;
    auto n = fs::file_size(file_path, ec);
    return ec ? 0 : static_cast<std::int64_t>(n);
}

std::string FileHelper::GetPathWithoutExtension(std::string_view full_name) {
    auto dot = full_name.rfind('.');
    return std::string(dot == std::string_view::npos ? full_name : full_name.substr(0, dot));
}

// Only absolute_path has its separators changed, so root_path must already use '/'. With root
// "/data/app", "\data\app\lua\a.lua" becomes "lua/a.lua"; without a match the whole converted path
// comes back.
std::string FileHelper::AbsoluteToRelativePath(std::string_view root_path, std::string_view absolute_path) {
    std::string path(absolute_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    auto at = path.rfind(root_path);
    if (at == std::string::npos) return path;
    std::size_t start = at + root_path.size();
    if (start < path.size() && path[start] == '/') ++start;
    return path.substr(start);
}

std::string FileHelper::GetFileMd5Hash(const std::string& filename) {
    std::ifstream in(filename, std::ios::binary);
    if (!in) throw std::runtime_error("Could not open file '" + filename + "'");
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "MD5", nullptr), EVP_MD_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || !ctx || EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    std::vector<char> buf(64 * 1024);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.bad()) throw std::runtime_error("Could not read file '" + filename + "'");
        // The final short read ends the loop but still leaves its bytes in buf, so the count
        // decides, not the stream state.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // The high half goes first: byte 0xA7 becomes "a7", and the 16 bytes of MD5 become 32
        // digits.
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

bool FileHelper::VerifyMd5Hash(std::string_view hashOrigin, std::string_view hashCompare) {
    // Two empty hashes would otherwise compare equal, and a missing hash would pass as a match.
    if (hashOrigin.empty() || hashCompare.empty()) return false;
    return std::equal(
        hashOrigin.begin(), hashOrigin.end(), hashCompare.begin(), hashCompare.end(), [](char a, char b) {
            // tolower is undefined for most negative values, which a plain char can hold, hence
            // the cast.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

std::string FileHelper::GetExtension(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // Dots in folder names do not count: "v1.2/readme" gives "", as does "name.", while "a.tar.gz"
    // gives ".gz" and ".lua" gives itself.
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot));
}

bool FileHelper::IsIgnoreFile(std::string_view file_name, const std::vector<std::string>& ignore_extensions) {
    std::string ext = GetExtension(file_name);
    return std::find(ignore_extensions.begin(), ignore_extensions.end(), ext) != ignore_extensions.end();
}

bool FileHelper::IsIgnoreFolder(std::string_view full_name, const std::vector<std::string>& ignore_folders) {
    std::string name = LastName(full_name);
    return std::find(ignore_folders.begin(), ignore_folders.end(), name) != ignore_folders.end();
}

// Copies a folder's files first, then calls itself for each subfolder. A failed file ends that
// folder, so its remaining files and its subfolders are skipped, but the calling level goes on
// with the sibling folders and returns false at the end.
bool FileHelper::CopyDirectoryAllChildren(const std::string& scr_folder, const std::string& dest_folder,
                                          const std::vector<std::string>& ignore_extensions,
                                          const std::vector<std::string>& ignore_folders, bool is_cover,
                                          const NotifyCallback& notify_callback) {
    if (IsIgnoreFolder(scr_folder, ignore_folders)) return true;
    std::string dest = dest_folder;
    if (dest.empty() || dest.back() != '/') dest.push_back('/');
    bool ok = true;
    std::vector<fs::path> folders;
    try {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(scr_folder))
            (e.is_directory() ? folders : files).push_back(e.path());
        for (const auto& f : files) {
            std::string target = dest + f.filename().string();
            if (IsIgnoreFile(target, ignore_extensions)) continue;
            if (fs::exists(fs::symlink_status(target))) {
                if (!is_cover) continue;
                // copy_file without options raises on an existing target, so the old one must go
                // first.
                fs::remove(target);
            }
            // The folder is made only when a file is about to be copied into it, so a source tree
            // with nothing to copy leaves no empty folders.
            if (!fs::exists(dest)) {
                fs::create_directories(dest);
                fs::permissions(dest, fs::status(scr_folder).permissions());
            }
            fs::copy_file(f, target);
            if (notify_callback) notify_callback(target);
        }
    } catch (const std::exception& e) {
        // A failure here used to be reported as success; callers now learn of it.
        engine::Log::Errorf("[FileHelper] CopyDirectoryAllChildren: {}", e.what());
        return false;
    }
    for (const auto& d : folders) {
        if (!CopyDirectoryAllChildren(d.string(), dest + d.filename().string(), ignore_extensions,
                                      ignore_folders, is_cover, notify_callback))
            ok = false;
    }
    return ok;
}

void FileHelper::WriteTextToFile(const std::string& path, std::string_view text) {
    WriteBytesToFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     static_cast<int>(text.size()));
}

void FileHelper::WriteBytesToFile(const std::string& path, std::span<const std::uint8_t> bytes, int length) {
    // An empty array passes with any length and, like a zero or negative length, leaves an empty
    // file.
    if (!bytes.empty() && length > 0 && static_cast<std::size_t>(length) > bytes.size())
        throw std::out_of_range("length is beyond the end of the byte array");
    CreateParent(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Could not create file '" + path + "'");
    if (!bytes.empty() && length > 0) out.write(reinterpret_cast<const char*>(bytes.data()), length);
    out.close();
    if (!out) throw std::runtime_error("Could not write file '" + path + "'");
}

int FileHelper::GetAllFileSize(const std::string& filePath) {
    if (!fs::is_directory(filePath)) return 0;
    std::int64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(filePath)) {
        // Each file is rounded down by itself: 1500 and 500 bytes count as 1 + 0 = 1 KiB.
        if (e.is_regular_file()) total += static_cast<std::int64_t>(e.file_size() / 1024);
    }
    return static_cast<int>(total);
}

std::vector<std::uint8_t> EncodeHelpers::ReadBytesRequired(std::istream& reader, int byteCount) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(byteCount, 0)));
    reader.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    auto got = static_cast<int>(reader.gcount());
    if (got < byteCount) {
        // Clearing the end and fail flags keeps the stream usable after the error, while badbit is
        // kept. The bytes already read stay consumed.
        reader.clear(reader.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
        throw EndOfStreamError(std::to_string(byteCount) + " bytes required from stream, but only " +
                               std::to_string(got) + " returned.");
    }
    return out;
}

std::uint16_t EncodeHelpers::ReadUInt16BE(std::istream& reader) {
    auto b = ReadBytesRequired(reader, 2);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

// The same bits are taken as two's complement: 0xFF 0xFE is 65534 unsigned and -2 here.
std::int16_t EncodeHelpers::ReadInt16BE(std::istream& reader) {
    return static_cast<std::int16_t>(ReadUInt16BE(reader));
}

std::uint32_t EncodeHelpers::ReadUInt32BE(std::istream& reader) {
    auto b = ReadBytesRequired(reader, 4);
    // Each byte is widened before the shift, because a byte of 0x80 or more moved up 24 places
    // would not fit a signed int. Bytes 00 01 00 02 give 65538.
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::int32_t EncodeHelpers::ReadInt32BE(std::istream& reader) {
    return static_cast<std::int32_t>(ReadUInt32BE(reader));
}

// The returned reference is b itself, not a copy, so the caller's bytes change.
std::vector<std::uint8_t>& EncodeHelpers::Reverse(std::vector<std::uint8_t>& b) {
    std::reverse(b.begin(), b.end());
    return b;
}

}  // namespace QM
