/*
 * Moves whole JSON texts between disk and memory for the reader and writer templates, and rejects
 * JSON that is not an object. Reading fills the caller's text only on success; writing goes
 * through a temporary file and then a rename.
 */
#include "host/simple_json.h"

#include <cstdio>

namespace QM {

namespace fs = std::filesystem;

void JsonFields::RequireObject(const Json& j, std::string_view typeName) {
    if (!j.is_object())
        throw std::runtime_error("cannot read " + std::string(typeName) + " from a JSON " + j.type_name());
}

bool SimpleJsonReader::ReadText(const std::string& file_name, std::string& text) {
    if (file_name.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(file_name, ec)) return false;
    std::ifstream in(file_name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in.good() && !in.eof()) {
        engine::Log::Error("cannot read " + file_name);
        return false;
    }
    text = s.str();
    return true;
}

bool SimpleJsonWriter::WriteText(const std::string& file_name, std::string_view text) {
    std::error_code ec;
    fs::path file(file_name);
    // A bare name such as a.json has no parent, so nothing is created and ec stays clear for the
    // test below.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) {
        engine::Log::Error("cannot create the folder of " + file_name + ": " + ec.message());
        return false;
    }
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    fs::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing brings a late failure, such as a full disk, into the stream state before the
        // rename can replace the old file.
        out.flush();
        if (!out) {
            engine::Log::Error("cannot write " + temp.generic_string());
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        engine::Log::Error("cannot replace " + file_name + ": " + ec.message());
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace QM
