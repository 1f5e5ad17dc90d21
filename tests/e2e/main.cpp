// The module to load comes as the one argument left after GoogleTest's own.
#include "standin/standin.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        standin::set_module_path(argv[1]);
    }
    return RUN_ALL_TESTS();
}
