// qm-pack: builds a resource store from a source folder and a pack description.
//
//   qm-pack <source folder> <description.json> <output folder>
//   qm-pack <project folder> <output folder>        (outputs described by <project>/pack.json)
//
// The output folder receives the bundle files, "MainRes.cfg" per variant (or "MainRes.cfg"),
// "SubRes.cfg", and ".7z" copies of compressed bundles (see resources/store_builder.h).

#include <cstdio>
#include <string>

#include "resources/store_builder.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: %s <source folder> <description.json> <output folder>\n"
                     "       %s <project folder> <output folder>\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::string error;
    bool ok = argc == 3 ? QM::ABTools::StoreBuilder::BuildProject(argv[1], argv[2], &error)
                        : QM::ABTools::StoreBuilder::BuildFromFile(argv[1], argv[2], argv[3], &error);
    if (!ok) {
        std::fprintf(stderr, "qm-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("qm-pack: written to %s\n", argv[argc - 1]);
    return 0;
}
