/*
 * Checks the two ways of putting a folder and a name together in a buffer of fixed size.
 * resolve_path adds a missing separator and lets an absolute path replace the folder, while
 * join_path only sets the texts side by side. Both report failure when the result and its
 * terminating zero do not fit.
 */
#include "text/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A drive, a leading backslash or a leading slash makes a path absolute. Either slash at the
// folder's end counts as a separator, an empty folder gets none, and ".." is kept as written.
TEST(ResolvePath, RelativePathsAreTakenFromTheFolder) {
    struct Case {
        const char* folder;
        const char* path;
        const char* joined;
    } cases[] = {
        {"C:\\Games\\GTA3", "np.txt", "C:\\Games\\GTA3\\np.txt"},
        {"C:\\Games\\GTA3\\", "obs\\np.txt", "C:\\Games\\GTA3\\obs\\np.txt"},
        {"C:\\Games/", "np.txt", "C:\\Games/np.txt"},
        {"C:\\", "np.txt", "C:\\np.txt"},
        {"C:\\Games", "..\\np.txt", "C:\\Games\\..\\np.txt"},
        {"C:\\Games", "D:\\Stream\\np.txt", "D:\\Stream\\np.txt"},
        {"C:\\Games", "\\\\server\\share\\np.txt", "\\\\server\\share\\np.txt"},
        {"C:\\Games", "/tmp/np.txt", "/tmp/np.txt"},
        {"", "np.txt", "np.txt"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_TRUE(resolve_path(c.folder, c.path, out, sizeof out)) << c.path;
        EXPECT_STREQ(out, c.joined);
    }
}

// No separator is added, so the folder has to bring its own: "D:\Music" gives "D:\Musicsong.mp3".
TEST(JoinPath, PutsTheNameRightBehindTheFolder) {
    struct Case {
        const char* folder;
        const char* joined;
    } cases[] = {
        {"D:\\Music\\", "D:\\Music\\song.mp3"},
        {"MP3/", "MP3/song.mp3"},
        {"D:\\Music", "D:\\Musicsong.mp3"},
        {"", "song.mp3"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_TRUE(join_path(c.folder, "song.mp3", out, sizeof out)) << c.folder;
        EXPECT_STREQ(out, c.joined);
    }
}

// Both joins at the edge of their room, narrow and wide: a path of room - 1
// units fits, one more does not and leaves the output empty.
TEST(JoinPath, FitsExactlyInItsRoomAndRefusesOneMore) {
    constexpr std::size_t room = 12;
    char out[room];
    // 5 + 6 = 11 units, and the zero fills the twelfth.
    EXPECT_TRUE(join_path("C:\\a\\", "123456", out, room));
    EXPECT_STREQ(out, "C:\\a\\123456");
    EXPECT_FALSE(join_path("C:\\a\\", "1234567", out, room));
    EXPECT_STREQ(out, "");
    // The added separator counts as well: 4 + 1 + 6 = 11.
    EXPECT_TRUE(resolve_path("C:\\a", "123456", out, room));
    EXPECT_STREQ(out, "C:\\a\\123456");
    EXPECT_FALSE(resolve_path("C:\\a", "1234567", out, room));
    EXPECT_STREQ(out, "");
    // The folder is dropped here, but the absolute path alone must still fit: 3 + 8 = 11.
    EXPECT_TRUE(resolve_path("C:\\a", "D:\\12345678", out, room));
    EXPECT_FALSE(resolve_path("C:\\a", "D:\\123456789", out, room));

    wchar_t wide[room];
    EXPECT_TRUE(join_path(L"C:\\a\\", L"123456", wide, room));
    EXPECT_EQ(std::wstring(wide), L"C:\\a\\123456");
    EXPECT_FALSE(join_path(L"C:\\a\\", L"1234567", wide, room));
    EXPECT_EQ(wide[0], L'\0');
    EXPECT_TRUE(resolve_path(L"C:\\a", L"123456", wide, room));
    EXPECT_FALSE(resolve_path(L"C:\\a", L"1234567", wide, room));
}

// A folder without its zero (a full fixed-size field) is read no further
// than the room.
TEST(JoinPath, StopsReadingAnUnterminatedFolder) {
    // All 16 bytes are filled, so a search for the terminating zero would run off the array.
    char folder[16];
    std::memset(folder, 'd', sizeof folder);
    char out[sizeof folder];
    EXPECT_FALSE(join_path(folder, "x", out, sizeof out));
    EXPECT_STREQ(out, "");
}

} // namespace
