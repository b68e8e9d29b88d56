#pragma once
// Builds a resource store (the content of an "AssetBundle" folder) from a source folder and a
// pack description: bundle files, "MainRes.cfg" per variant, "SubRes.cfg", script bundles holding
// constant-database files, and ".7z" compressed copies. qm-pack is a command line around it;
// tests and the demo build their stores with it.
//
// Pack description (JSON; paths relative to the source folder):
//   { "scrambleKey": "keys/scramble.key",            // 126-byte key for "scramble": true scripts
//     "main": { "version": 12, "variants": ["HD", "SD"],   // "MainRes.cfgHD", ...; none: "MainRes.cfg"
//               "bundles": [ { "name": "ui.ab", "assets": ["Assets/Res/UI", "Assets/Res/a.png"],
//                              "deps": ["common.ab"], "tag": "ui", "compress": true,
//                              "dlcType": 0, "dlcTag": null, "variants": ["HD"] },
//                            { "name": "intro.mp4", "origin": "Assets/Res/Video/intro.mp4" } ],
//               "defaultDlc": [ {"Key": 16777216, "Value": "a"} ] },
//     "sub":  { "version": 3,
//               "scripts": [ { "bundle": "script9.ab", "index": 9, "folder": "lua", "scramble": true } ] } }
// An "assets" entry is a file or a folder (taken recursively, in name order). Scene files become
// the bundle's scenes; every other file an asset named by its lower-cased path. A script bundle
// holds one asset "assets/tovel/script/script{index}.bytes": a constant database whose keys are
// the script paths relative to "folder" (with '/') and whose data are the file bytes, scrambled
// with the key when asked.
//
// Every key is checked (a misspelt one is an error, not a skipped setting) and so is every name
// that becomes a file: bundle names, variant names, the scramble-key path, download names. Two
// entries writing one file (two bundles of one name, a bundle and a script bundle of one name, a
// bundle named like a manifest) are refused. Errors name the description file and the key path.
//
// A build is written into a temporary folder beside the output and replaces the output folder
// whole only when it succeeded: a failed or interrupted build leaves the old output as it was.
// The output keeps a record of what the build wrote (".qm-pack-output"); only a folder that is
// missing, empty or holds nothing but what its record lists is replaced. Any other folder, a
// symbolic link or a file is refused, and nothing is changed.
// Single-threaded; a failure gives false with a message.

#include <string>

#include <nlohmann/json.hpp>

namespace QM::ABTools {

class StoreBuilder {
  public:
    // A project: several outputs from one folder, described by "<projectDir>/pack.json":
    //   { "outputs": [ { "folder": "package", "copy": "package", "store": "AssetBundle",
    //                    "source": "res/v1", "description": { ...as above... } },
    //                  { "folder": "server", "source": "res/v2", "description": { ... },
    //                    "downloadNames": { "platform": "Android", "tag": "demo" } } ] }
    // "copy" copies a folder of the project into the output first; "store" is the sub-folder the
    // store is written to (default: the output itself); "downloadNames" adds copies of the
    // manifests under the names a version server's clients fetch them by
    // ("MainRes.cfg-{platform}-{tag}-{variant}-{version}", "SubRes.cfg-{platform}-{tag}-{version}").
    static bool BuildProject(const std::string& projectDir, const std::string& outDir, std::string* error);

    static bool Build(const std::string& sourceDir, const nlohmann::json& description,
                      const std::string& outDir, std::string* error);
    // Build with the description's name (its file) in the error messages.
    static bool BuildDescribed(const std::string& sourceDir, const nlohmann::json& description,
                               const std::string& descriptionName, const std::string& outDir,
                               std::string* error);
    static bool BuildFromFile(const std::string& sourceDir, const std::string& descriptionFile,
                              const std::string& outDir, std::string* error);
};

}  // namespace QM::ABTools
