// The reload key: the settings file read again while the game runs, its
// new values taken in the frame that sees the key.
#include "tests/e2e/playback.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using e2e::current_index;
using Lines = std::vector<std::string>;

// The whole notice when no line is refused; the tests compare the full text, so a count of unused
// lines added to it would fail them.
const char reloaded[] = "Settings reloaded";

std::string describe(const Lines& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += "\n  " + line;
    return all;
}

class Reload : public e2e::Playback {
protected:
    // Set in the constructor because load() looks at it, and load() first runs in the test's body.
    Reload() { own_clock_ = true; }

    // Five numbered tracks, the list built, the player tuned in and the
    // banner's showing over; the settings file is written with a reload key
    // of F12 in front of the rest.
    void start(const std::string& settings) { start_as_written("key_reload F12\r\n" + settings); }
    void start_as_written(const std::string& settings) {
        start_playing(settings, 5);
        // The limit of 200 frames keeps a title that never goes from hanging the test; the check
        // after the loop then fails instead.
        for (int frame = 0; frame < 200 && !standin::screen_title().empty(); ++frame)
            standin::frame();
        ASSERT_EQ(standin::screen_title(), "");
    }
    void rewrite(const std::string& settings) const {
        dir_.write_file("tunebridge.cfg", "key_reload F12\r\n" + settings);
    }
    // The reload key pressed: what the frame that sees it draws.
    std::string reload() {
        standin::press_key(VK_F12);
        const std::optional<standin::DrawnTitle> drawn = standin::frame();
        return drawn ? drawn->text : "(nothing)";
    }
    // The frames of the next count that draw text.
    static int frames_drawing(const std::string& text, int count) {
        int drawing = 0;
        for (int i = 0; i < count; ++i) {
            const std::optional<standin::DrawnTitle> drawn = standin::frame();
            // A frame without text, or with another one, counts 0; the frames run on all the same,
            // so the result is how many of the count showed the text.
            drawing += drawn && drawn->text == text;
        }
        return drawing;
    }
    static float pos_y() { return host::at<float>(host::layout_pos_y); }
    std::string cfg_path() const { return dir_.path() + "\\tunebridge.cfg"; }
};

TEST_F(Reload, NewKeysFormatAndPositionAtOnce) {
    start("key_next F6\r\npos_y 2\r\ntitle_format \"%artist%\"\r\n");
    current_index() = 1;
    standin::frame();
    // Left out, key_next goes back to F5; the log is started for the reload.
    rewrite("pos_y 5\r\nfont_size 1\r\ntitle_format \"[%artist% - ]%title%\"\r\nlog 1\r\n");
    EXPECT_EQ(reload(), reloaded) << "in the frame that sees the key";
    EXPECT_EQ(pos_y(), 5.0f);
    EXPECT_EQ(host::at<float>(host::layout_font_size), 1.0f);
    // reload() has drawn the first frame of the notice, so 59 more make its showing of 60.
    EXPECT_EQ(frames_drawing(reloaded, 59), 59);
    EXPECT_EQ(frames_drawing("1 - Track", 60), 60) << "the title in its new form, a showing";

    standin::press_key(VK_F6);
    frame();
    EXPECT_EQ(skips(), 0u);
    standin::press_key(VK_F5);
    frame();
    EXPECT_EQ(skips(), 1u);
    // The log was off at start-up, so the reload's line is the only one.
    EXPECT_EQ(log_lines(), (Lines{"Settings reloaded: " + cfg_path()}));
}

// The shipped key, pressed and let go between two frames: the chord reloads,
// F12 alone does not.
TEST_F(Reload, TheShippedKeyTappedBetweenTwoFrames) {
    start_as_written("key_reload Ctrl+F12\r\n");
    standin::press_key(VK_F12);
    EXPECT_EQ(standin::frame(), std::nullopt);
    // Ctrl goes down before F12 and up after it, all before the frame: reading in the frame which
    // keys are held would miss the chord.
    standin::send_key(VK_CONTROL, true);
    standin::press_key(VK_F12);
    standin::send_key(VK_CONTROL, false);
    const std::optional<standin::DrawnTitle> drawn = standin::frame();
    EXPECT_EQ(drawn ? drawn->text : "(nothing)", reloaded);
}

TEST_F(Reload, LinesThatCannotBeUsedKeepTheRunningValues) {
    start("key_next F6\r\npos_y 4\r\nlog 1\r\n");
    // Counted before the reload, so that the comparison below takes only the lines the reload
    // adds.
    const std::size_t start_up_lines = log_lines().size();
    rewrite("pos_y high\r\nkey_next F7 F8\r\nlog 1\r\nshuffle 1\r\nid3v2 1\r\n");
    // shuffle and id3v2 are put off, not refused, so only pos_y and key_next count as unused.
    EXPECT_EQ(reload(), "Settings reloaded: 2 lines not used (see tunebridge.log)");
    EXPECT_EQ(pos_y(), 4.0f);
    const Lines log = log_lines();
    EXPECT_EQ(Lines(log.begin() + static_cast<std::ptrdiff_t>(start_up_lines), log.end()),
              (Lines{"Settings reloaded: " + cfg_path(),
                     "line 2: pos_y \"high\" is not a number (whole numbers from -5 to 11); 4 kept",
                     "line 3: key_next \"F7 F8\" has words not joined by +; F6 kept",
                     "shuffle on takes effect at the next start",
                     "id3v2 on takes effect at the next start"}))
        << describe(log);

    // shuffle stays off until the next start; F6 is still the next key.
    current_index() = 2;
    standin::press_key(VK_F6);
    frame();
    EXPECT_EQ(skips(), 1u);
    // Shuffle could lead from index 2 to another track; in list order the next one is 3.
    advance();
    EXPECT_EQ(current_index(), 3u);
}

TEST_F(Reload, OnlyTheFirstMebibyteIsReadAndTheLogSaysSo) {
    start("log 1\r\n");
    const std::size_t start_up_lines = log_lines().size();
    std::string settings = "log 1\r\npos_y 5\r\n";
    // Each filler line is 64 bytes. The loop ends at 1 MiB or just above, so the pos_y 3 added
    // after it lies outside the part that is read and pos_y 5 holds.
    while (settings.size() < (1 << 20))
        settings += "# " + std::string(60, '-') + "\r\n";
    rewrite(settings + "pos_y 3\r\n");
    EXPECT_EQ(reload(), reloaded);
    EXPECT_EQ(pos_y(), 5.0f);
    const Lines log = log_lines();
    EXPECT_EQ(Lines(log.begin() + static_cast<std::ptrdiff_t>(start_up_lines), log.end()),
              (Lines{"Settings reloaded: " + cfg_path(),
                     "The settings file is over 1 MiB: only the lines within its first 1 MiB "
                     "are read"}))
        << describe(log);
}

TEST_F(Reload, WithoutTheLogTheNoticeSaysHowManyLines) {
    start("");
    // 99 is outside the range of -5 to 11, so the 2 that ran without a pos_y line stays.
    rewrite("pos_y 99\r\n");
    EXPECT_EQ(reload(), "Settings reloaded: 1 line not used");
    EXPECT_EQ(pos_y(), 2.0f);
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(Reload, AFileThatCannotBeReadChangesNothing) {
    start("key_next F6\r\npos_y 4\r\nlog 1\r\n");
    ASSERT_TRUE(DeleteFileA(cfg_path().c_str()));
    EXPECT_EQ(reload(), "Settings not reloaded: tunebridge.cfg cannot be read");
    EXPECT_EQ(frames_drawing("Settings not reloaded: tunebridge.cfg cannot be read", 59), 59);
    EXPECT_EQ(pos_y(), 4.0f);
    // The key from the settings that ran before is still bound, although their file is gone.
    standin::press_key(VK_F6);
    frame();
    EXPECT_EQ(skips(), 1u);
    EXPECT_EQ(log_lines().back(),
              "Settings not reloaded: no tunebridge.cfg can be read in " + dir_.path() + "\\");
    // Back again, it reloads.
    rewrite("pos_y 6\r\n");
    EXPECT_EQ(reload(), reloaded);
    EXPECT_EQ(pos_y(), 6.0f);
}

// A file found as tunebridge.cfg.txt and renamed as the log asks is found
// again in its folder.
TEST_F(Reload, TheFileRenamedAsTheLogAsksIsFound) {
    add_numbered_tracks(3);
    // Written by hand, with load() given no settings, so that the test puts no tunebridge.cfg
    // beside it.
    dir_.write_file("tunebridge.cfg.txt", "key_reload F12\r\npos_y 3\r\n");
    load();
    build_list();
    EXPECT_EQ(pos_y(), 3.0f);
    host::at<std::uint8_t>(host::player_active) = 1;
    frame();
    // The old name is gone after this, so the 7 written next can only come from tunebridge.cfg.
    ASSERT_TRUE(MoveFileA((dir_.path() + "\\tunebridge.cfg.txt").c_str(), cfg_path().c_str()));
    rewrite("pos_y 7\r\n");
    EXPECT_EQ(reload(), reloaded);
    EXPECT_EQ(pos_y(), 7.0f);
}

// The key ends a showing that runs: the banner, the shuffle notice.
TEST_F(Reload, DuringAShowing) {
    // Not start(), which would wait until the banner is over.
    start_playing("key_reload F12\r\nshow_shuffle 1\r\n", 5);
    ASSERT_EQ(frames_drawing("Trevask's Mp3 Player", 10), 10);
    rewrite("pos_y 3\r\nshow_shuffle 1\r\n");
    EXPECT_EQ(reload(), reloaded);
    EXPECT_EQ(frames_drawing(reloaded, 59), 59);
    const std::string title = "0 - Track";
    // The title follows the notice, not the rest of the banner that the key cut off.
    EXPECT_EQ(frames_drawing(title, 60), 60);

    standin::press_key(VK_F3);
    EXPECT_EQ(frames_drawing("Shuffle on", 10), 10);
    EXPECT_EQ(reload(), reloaded);
    EXPECT_EQ(frames_drawing(reloaded, 59), 59);
    EXPECT_EQ(frames_drawing(title, 60), 60);
}

TEST_F(Reload, ShowAlwaysAndTheNowPlayingFileFollow) {
    start("now_playing \"one.txt\"\r\n");
    current_index() = 2;
    standin::frame();
    const std::string one = dir_.path() + "\\one.txt";
    const std::string two = dir_.path() + "\\two.txt";
    ASSERT_EQ(e2e::file_once(one, "2 - Track\r\n"), "2 - Track\r\n");
    // The countdown's code as it is without show_always, to compare with once the option is taken
    // out again.
    const std::string countdown_code(reinterpret_cast<const char*>(host::countdown_code_site),
                                     host::countdown_code_size);

    rewrite("show_always 1\r\nnow_playing \"two.txt\"\r\n");
    EXPECT_EQ(reload(), reloaded);
    EXPECT_EQ(e2e::file_once(one, ""), "") << "left empty";
    EXPECT_EQ(e2e::file_once(two, "2 - Track\r\n"), "2 - Track\r\n");
    // 0x90 is the x86 no-op: with the countdown's code blanked the title is not counted down, so
    // it outlasts its usual 60 frames.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(host::countdown_code_site),
                          host::countdown_code_size),
              std::string(host::countdown_code_size, '\x90'));
    EXPECT_EQ(frames_drawing(reloaded, 59), 59);
    EXPECT_EQ(frames_drawing("2 - Track", 200), 200) << "the title stays";

    rewrite("now_playing \"two.txt\"\r\n");
    EXPECT_EQ(reload(), reloaded);
    // Leaving show_always out has to put back the same bytes, or the title would not go after its
    // showing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(host::countdown_code_site),
                          host::countdown_code_size),
              countdown_code);
    EXPECT_EQ(frames_drawing(reloaded, 59), 59);
    EXPECT_EQ(frames_drawing("2 - Track", 100), 60) << "a showing, and the title goes";
}

} // namespace
