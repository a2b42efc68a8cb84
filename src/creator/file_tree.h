// The file list of a run with --recurse: the files that the filespecs find in their folders
// and in every folder below, each named by its path below its filespec's folder.
#pragma once

#include <cstddef>

// The longest entry name: the most that unzek and the readers of the era take.
constexpr size_t treeNameLimit = 255;

// Fills fileList as BuildFileList does, less the arena: each filespec's name is searched in
// its folder and in every folder below (hidden ones too; a folder that a link leads back to
// from below it is not searched again), and each file's node is named by the 8.3 names of the
// folders below the filespec's and its own, "/" between them. Nodes stand in the byte order
// of those names; a name found again takes the later file, as BuildFileList has it. A file
// whose name would pass treeNameLimit characters is left out with a line on standard error
// (creatorStatus.fileLeftOut). The nodes and their paths are the host's memory, so the list
// is bounded by that alone.
void BuildTreeList();
