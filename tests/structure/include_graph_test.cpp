// The modules of src/ (a module is a .h with its .cpp) and the includes between them: each
// program is layers, each module using only those below it, so no module may reach itself
// through its includes; every module of the platform, of shared and of the programs has its
// declared layer and includes only modules of lower layers; the two programs never include
// each other; and the platform's internal headers are included only by the platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Graph = std::map<std::string, std::set<std::string>>;

// "extractor/unshrink" for src/extractor/unshrink.cpp and .h alike.
std::string ModuleOf(const fs::path& file, const fs::path& root) {
    fs::path relative = fs::relative(file, root);
    relative.replace_extension();
    return relative.generic_string();
}

// Every .h and .cpp file under root.
std::vector<fs::path> SourceFiles(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// What the file includes in the quoted form, which names our own headers:
// "extractor/decode/unshrink.h" for #include "extractor/decode/unshrink.h".
std::vector<std::string> QuotedIncludes(const fs::path& file) {
    std::vector<std::string> includes;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#') {
            continue;
        }
        size_t word = line.find_first_not_of(" \t", hash + 1);
        if (word == std::string::npos || line.compare(word, 7, "include") != 0) {
            continue;
        }
        size_t open = line.find('"', word + 7);
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) {
            includes.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return includes;
}

Graph ReadIncludeGraph(const fs::path& root) {
    Graph graph;
    for (const fs::path& file : SourceFiles(root)) {
        std::string module = ModuleOf(file, root);
        std::set<std::string>& targets = graph[module];
        for (const std::string& include : QuotedIncludes(file)) {
            fs::path target = include;
            target.replace_extension();
            if (target.generic_string() != module) {
                targets.insert(target.generic_string());
            }
        }
    }
    for (auto& [module, targets] : graph) {
        for (auto it = targets.begin(); it != targets.end();) {
            it = graph.count(*it) != 0 ? std::next(it) : targets.erase(it);
        }
    }
    return graph;
}

// Every group of two or more modules that reach each other (strongly connected components,
// by Tarjan's algorithm).
std::vector<std::vector<std::string>> Loops(const Graph& graph) {
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> loops;
    int counter = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        onStack.insert(v);
        for (const std::string& w : graph.at(v)) {
            if (index.count(w) == 0) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.count(w) != 0) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] == index[v]) {
            std::vector<std::string> group;
            std::string w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack.erase(w);
                group.push_back(w);
            } while (w != v);
            if (group.size() > 1) {
                loops.push_back(group);
            }
        }
    };
    for (const auto& [module, targets] : graph) {
        if (index.count(module) == 0) {
            visit(module);
        }
    }
    return loops;
}

}  // namespace

TEST(IncludeGraph, NoModuleReachesItselfThroughItsIncludes) {
    Graph graph = ReadIncludeGraph(SOURCE_DIR);
    ASSERT_GT(graph.size(), 20u) << "no sources found under " << SOURCE_DIR;
    for (const std::vector<std::string>& loop : Loops(graph)) {
        std::string members;
        for (const std::string& module : loop) {
            members += " " + module;
        }
        ADD_FAILURE() << "modules in a loop of includes:" << members;
    }
}

TEST(IncludeGraph, TheProgramsNeverIncludeEachOtherAndShareOnlyTheLowerLayers) {
    Graph graph = ReadIncludeGraph(SOURCE_DIR);
    auto folderOf = [](const std::string& module) { return module.substr(0, module.find('/')); };
    // Each folder with the folders it may include.
    const std::map<std::string, std::set<std::string>> allowed = {
        {"platform", {"platform"}},
        {"shared", {"shared", "platform"}},
        {"extractor", {"extractor", "shared", "platform"}},
        {"creator", {"creator", "shared", "platform"}},
    };
    for (const auto& [module, targets] : graph) {
        auto rule = allowed.find(folderOf(module));
        ASSERT_NE(rule, allowed.end()) << "a module outside the known folders: " << module;
        for (const std::string& target : targets) {
            EXPECT_EQ(rule->second.count(folderOf(target)), 1u) << module << " includes " << target;
        }
    }
}

namespace {

// The layers of the platform, of shared and of each program, from the bottom. A module
// includes only modules of lower layers of its own folder (and the folders below it:
// platform, then shared). A new module takes its place here.
const std::vector<std::vector<std::string>> declaredLayers[] = {
    {
        // DOS's result codes, the end of the program, the state the platform's files share,
        // the built-in code page 437, standard input, the host's folders walked and its
        // processors counted; then the code page
        {"platform/dos_error", "platform/program_end", "platform/internal/machine_state",
         "platform/internal/code_page_437", "platform/standard_input", "platform/folder_walk",
         "platform/processors"},
        {"platform/code_page"},
        {"platform/diagnostics", "platform/dos_memory", "platform/internal/dos_date_time",
         "platform/internal/host_paths"},
        // what the host's paths and failures become in DOS's terms
        {"platform/command_line", "platform/dos_directory", "platform/internal/host_errors"},
        // the one way to standard output
        {"platform/standard_output"},
        // the console, files, directory search, and the worker processes of a scan
        {"platform/console", "platform/dos_files", "platform/dos_search", "platform/workers"},
        {"platform/keyboard"},
        // the start of the machine, the test hooks, and the two ends that a build links
        {"platform/dos_machine", "platform/test_hooks", "platform/exit_process",
         "platform/exit_to_harness"},
    },
    {
        {"shared/text255", "shared/mem_block", "shared/crc32", "shared/archive_records",
         "shared/shrink_codes", "shared/charset_option"},
        {"shared/filename"},
        {"shared/dos_result"},
    },
    {
        {"extractor/extractor_settings", "extractor/scan/scan_settings",
         "extractor/scan/scan_schema", "extractor/scan/scan_text"},
        {"extractor/stops", "extractor/scan/scan_records", "extractor/scan/scan_messages"},
        {"extractor/archive_reader"},
        {"extractor/decode/entry_io"},  // the entry's input and output
        {"extractor/decode/bit_stream", "extractor/decode/window"},
        {"extractor/decode/stored_copy", "extractor/decode/unshrink", "extractor/decode/unreduce",
         "extractor/decode/unimplode"},
        {"extractor/decode/imploded_readings"},
        {"extractor/decode/method_table"},
        {"extractor/output_name"},
        {"extractor/extract_entry"},  // the entry
        {"extractor/archive_listing", "extractor/archive_start"},
        {"extractor/archive_salvage"},
        {"extractor/archive_walk", "extractor/scan/scan_worker"},  // a walk; a scan's worker
        {"extractor/scan/scan_driver"},
        {"extractor/unzek_driver"},
        {"extractor/main", "extractor/test_hooks"},
    },
    {
        {"creator/stops", "creator/creator_settings", "creator/split_names",
         "creator/archive_comment"},
        {"creator/archive_output"},
        {"creator/check/check_stream"},  // the read-back of a new archive
        {"creator/check/check_unshrink", "creator/check/check_unimplode"},
        {"creator/check/archive_check"},
        {"creator/shrink/voravi_dictionary", "creator/implode/implode_trees",
         "creator/implode/implode_matches"},
        {"creator/shrink/voravi",
         "creator/implode/implode_output"},  // the compressor; implode's output
        {"creator/implode/implode_parsers"},
        {"creator/implode/implode_encoder"},
        {"creator/file_list"},
        {"creator/file_tree"},
        {"creator/archive_writer"},
        {"creator/archive_set"},
        {"creator/creator_driver"},
        {"creator/main", "creator/test_hooks"},
    },
};

struct LayerOf {
    size_t group;  // the index in declaredLayers
    size_t layer;
};

}  // namespace

TEST(IncludeGraph, EveryModuleIncludesOnlyTheLayersBelowItsOwn) {
    Graph graph = ReadIncludeGraph(SOURCE_DIR);
    std::map<std::string, LayerOf> layers;
    for (size_t group = 0; group < std::size(declaredLayers); ++group) {
        for (size_t layer = 0; layer < declaredLayers[group].size(); ++layer) {
            for (const std::string& module : declaredLayers[group][layer]) {
                layers[module] = {group, layer};
                EXPECT_EQ(graph.count(module), 1u)
                    << "a declared module that is not there: " << module;
            }
        }
    }
    for (const auto& [module, targets] : graph) {
        auto own = layers.find(module);
        if (own == layers.end()) {
            ADD_FAILURE() << "a module without a declared layer: " << module;
            continue;
        }
        for (const std::string& target : targets) {
            auto other = layers.find(target);
            if (other == layers.end() || other->second.group != own->second.group) {
                continue;  // another folder: the folder rules say which may be included
            }
            EXPECT_LT(other->second.layer, own->second.layer)
                << module << " includes " << target << ", which is not below it";
        }
    }
}

// The platform's internal/ headers are its own: its files include them, and so do its tests
// in tests/platform where they test them (the directory cache of host_paths). Neither shared,
// nor the programs, nor the other tests, the fuzz targets or the benchmarks reach them.
TEST(IncludeGraph, OnlyThePlatformIncludesItsInternalHeaders) {
    const fs::path repository = REPOSITORY_DIR;
    const std::set<std::string> allowed = {"src/platform", "tests/platform"};
    size_t filesRead = 0;
    for (const char* folder : {"src", "tests", "fuzz", "bench"}) {
        if (!fs::is_directory(repository / folder)) {
            continue;
        }
        for (const fs::path& file : SourceFiles(repository / folder)) {
            ++filesRead;
            std::string relative = fs::relative(file, repository).generic_string();
            bool own = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) {
                return relative.rfind(a + "/", 0) == 0;
            });
            for (const std::string& include : QuotedIncludes(file)) {
                if (include.rfind("platform/internal/", 0) == 0) {
                    EXPECT_TRUE(own) << relative << " includes " << include;
                }
            }
        }
    }
    ASSERT_GT(filesRead, 50u) << "no sources found under " << repository;
}
