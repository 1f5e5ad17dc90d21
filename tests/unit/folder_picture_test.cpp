/*
 * Turns file names into ranks and checks that a known picture name, in any letter case, gets its
 * place and other names get -1.
 */
#include "catalogue/folder_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int rank(const std::u16string& name) {
    return folder_picture_rank(reinterpret_cast<const std::uint16_t*>(name.data()), name.size());
}

TEST(FolderPicture, NamesInTheirOrderInAnyCase) {
    // Each name takes three places, for jpg, jpeg and png: cover has 0 to 2 and front 6 to 8, so
    // front.jpeg is 7.
    const std::pair<std::u16string, int> cases[] = {
        {u"cover.jpg", 0},       {u"COVER.JPEG", 1},       {u"Cover.Png", 2},
        {u"Folder.jpg", 3},      {u"front.jpeg", 7},       {u"ALBUM.png", 11},
        {u"AlbumArt.jpg", 12},   {u"AlbumArtSmall.jpg", 15}, {u"albumartsmall.PNG", 17},
        {u"cover.gif", -1},      {u"cover.jpg.lnk", -1},   {u"my cover.jpg", -1},
        {u"cover", -1},          {u".jpg", -1},            {u"", -1},
        // A letter that folds only outside ASCII is no match.
        {u"cover.jpg\u0130", -1}, {u"\u212Aover.jpg", -1},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(rank(name), expected);
}

} // namespace
