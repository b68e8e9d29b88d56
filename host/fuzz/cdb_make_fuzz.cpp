// Fuzz target: any bytes as a text dump for the importer. It either builds a database that the
// reader then finds every imported key in, or raises one of the importer's errors.

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "host/cdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string base = "/dev/shm/qm-fuzz-make-" + std::to_string(::getpid());
    const std::string db = base + ".cdb", tmp = base + ".tmp";
    std::filesystem::remove(db);
    std::filesystem::remove(tmp);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        QM::CdbWriter::Make(in, db, tmp);
    } catch (const QM::CdbError&) {
        return 0;
    }
    QM::CdbReader reader(db);
    auto e = QM::CdbReader::Entries(db);
    while (e.MoveNext()) {
        if (!reader.Find(e.Current().Key)) __builtin_trap();  // an imported key must be found
    }
    return 0;
}
