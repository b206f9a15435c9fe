// The bundled examples (examples/ in the source tree), laid out in a test's
// tree as scripts/demo.sh lays them out, for tests that must hold for the
// configurations the project ships.
#ifndef QUORVEL_TESTS_EXAMPLES_H
#define QUORVEL_TESTS_EXAMPLES_H

#include <string>
#include <vector>

#include "test_files.h"

// Copies each directory of `dirs` from examples/<example>/ into
// tree.path(into), files and directories alike; a file named *.in is
// written without that ending, with every "@EXAMPLE_ROOT@" replaced by
// tree.path(into). Then, as the demo does, files under a "cgi-bin" directory
// and files ending in ".cgi" are made executable, which the source tree does
// not keep. Returns tree.path(into).
std::string copyExample(TempTree& tree, const std::string& example,
                        const std::vector<std::string>& dirs,
                        const std::string& into = "ex");

#endif  // QUORVEL_TESTS_EXAMPLES_H
