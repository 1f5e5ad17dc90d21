/*
 * Checks how a path from the settings is joined to the folder it is relative to: absolute paths
 * pass unchanged, a separator is added only where the folder lacks one, and a result that does not
 * fit is refused.
 */
#include "module/cfg_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CfgPath, RelativePathsAreTakenFromTheFolder) {
    struct Case {
        const char* folder;
        const char* path;
        const char* joined;
    } cases[] = {
        {"C:\\Games\\GTA3", "np.txt", "C:\\Games\\GTA3\\np.txt"},
        {"C:\\Games\\GTA3\\", "obs\\np.txt", "C:\\Games\\GTA3\\obs\\np.txt"},
        {"C:\\", "np.txt", "C:\\np.txt"},
        {"C:\\Games", "..\\np.txt", "C:\\Games\\..\\np.txt"},
        {"C:\\Games", "D:\\Stream\\np.txt", "D:\\Stream\\np.txt"},
        {"C:\\Games", "\\\\server\\share\\np.txt", "\\\\server\\share\\np.txt"},
        {"C:\\Games", "/tmp/np.txt", "/tmp/np.txt"},
        {"", "np.txt", "np.txt"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_TRUE(path_from_cfg_folder(c.folder, c.path, out, sizeof out)) << c.path;
        EXPECT_STREQ(out, c.joined);
    }
}

TEST(CfgPath, RefusesWhatDoesNotFit) {
    char out[12] = "x";
    // Four characters, a separator, six more and the closing zero fill the 12 bytes exactly; one
    // more is refused and leaves an empty string.
    EXPECT_TRUE(path_from_cfg_folder("C:\\a", "123456", out, sizeof out));
    EXPECT_STREQ(out, "C:\\a\\123456");
    EXPECT_FALSE(path_from_cfg_folder("C:\\a", "1234567", out, sizeof out));
    EXPECT_STREQ(out, "");
}

} // namespace
