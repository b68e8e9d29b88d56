// qm-pack: builds a resource store from a source folder and a pack description.
//
//   qm-pack <source folder> <description.json> <output folder>
//   qm-pack <project folder> <output folder>        (outputs described by <project>/pack.json)
//   qm-pack --help
//
// The output folder receives the bundle files, "MainRes.cfg" per variant (or "MainRes.cfg"),
// "SubRes.cfg", and ".7z" copies of compressed bundles (see resources/store_builder.h). It is
// built aside and replaces the old output whole only when the build succeeded. The output folder
// must be new, empty or one qm-pack wrote (it keeps a record of its files there,
// ".qm-pack-output"); a folder holding anything else is refused and left as it is.
//
// Exit status: 0 written; 1 the build was refused or failed (one line naming the file and the
// key); 2 bad command line.

#include <cstdio>
#include <cstring>
#include <string>

#include "resources/store_builder.h"

namespace {

void Usage(std::FILE* to, const char* self) {
    std::fprintf(to,
                 "usage: %s <source folder> <description.json> <output folder>\n"
                 "       %s <project folder> <output folder>\n",
                 self, self);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout, "qm-pack");
            std::printf("Builds a resource store (bundles, manifests, script bundles, .7z copies) from a source\n"
                        "folder and a pack description, or every output of a project's pack.json.\n"
                        "The output folder must be new, empty or written by qm-pack before; any other\n"
                        "folder is refused and left as it is.\n"
                        "Exit status: 0 written, 1 refused or failed, 2 bad command line.\n");
            return 0;
        }
    }
    if (argc != 3 && argc != 4) {
        Usage(stderr, "qm-pack");
        return 2;
    }
    std::string error;
    bool ok = argc == 3 ? QM::ABTools::StoreBuilder::BuildProject(argv[1], argv[2], &error)
                        : QM::ABTools::StoreBuilder::BuildFromFile(argv[1], argv[2], argv[3], &error);
    if (!ok) {
        for (char& c : error)
            if (c == '\n') c = ' ';  // one line
        std::fprintf(stderr, "qm-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("qm-pack: written to %s\n", argv[argc - 1]);
    return 0;
}
