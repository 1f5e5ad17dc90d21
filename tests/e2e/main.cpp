// The module to load comes as the one argument left after GoogleTest's own.
#include "standin/standin.h"

#include <gtest/gtest.h>

#include <algorithm>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        std::string path = argv[1];
        std::replace(path.begin(), path.end(), '/', '\\');
        standin::set_module_path(path);
    }
    return RUN_ALL_TESTS();
}
