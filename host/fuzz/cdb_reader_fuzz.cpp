// Fuzz target: any bytes as a constant-database file. Lookups and the enumerator must never read
// past the end or allocate from a length in the file; a corrupt record may only raise CdbError.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/cdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/dev/shm/qm-fuzz-cdb-" + std::to_string(::getpid()) + ".cdb";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    QM::CdbReader reader(path);
    static const char* keys[] = {"", "a", "key", "lua/boot", "k0", "\xFF"};
    for (const char* k : keys) {
        auto v = reader.Find(k);
        for (int i = 0; v && i < 4; ++i) v = reader.FindNext(k);
    }
    // Keys taken from the input itself reach the record-reading paths more often.
    if (size > 2056) reader.Find(std::string_view(reinterpret_cast<const char*>(data) + 2048, 8));
    try {
        auto e = QM::CdbReader::Entries(path);
        // Walking reads every record; looking each up again exercises the tables with real keys
        // (a damaged table may miss them, which is fine: only safety is checked).
        for (int i = 0; i < 64 && e.MoveNext(); ++i) reader.Find(e.Current().Key);
    } catch (const QM::CdbError&) {
    }
    return 0;
}
