// What a player sees: the module inside the stand-in for gta3.exe 1.0, over
// a small MP3 folder made here, through a few minutes of play. The screen
// column is what the game's text renderer draws.
#include <windows.h>

#include <xinput.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "standin/standin.h"
#include "tests/support/id3v2_file.h"

namespace {

namespace v2 = id3v2_file;

// An ID3v1 tag; with a track number, ID3v1.1.
std::string id3v1(const std::string& artist, const std::string& title,
                  const std::string& album = "", const std::string& year = "", char track = 0) {
    // The block starts as all zeros, so short texts end in a zero and an unused track byte stays
    // 0. Positions are tag.h's offsets plus the 3 bytes of magic: the artist at 3 + 30 = 33, the
    // track at 3 + 123 = 126, with the zero at 125 that marks ID3v1.1. Each replace swaps equal
    // lengths, so the block stays 128 bytes; a text must fit its field (30 bytes, the year 4) or
    // it runs into the next one.
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, title.size(), title);
    tag.replace(33, artist.size(), artist);
    tag.replace(63, album.size(), album);
    tag.replace(93, year.size(), year);
    tag[126] = track;
    return tag;
}

// One frame's header, then filler.
const std::string audio = standin::mp3_frame_header + std::string(2044, '\xFF');

// A ReplayGain frame, as foobar2000 or rsgain write it.
std::string gain_frame(int version, const std::string& name, const std::string& gain) {
    // The frame holds a description and a value with a zero between them. The zero is added as a
    // char, because a string literal would end at it.
    return v2::frame(version, "TXXX", v2::utf8_text(name + '\0' + gain));
}

// One file of the MP3 folder: what is printed beside its name, and its whole content.
struct SampleTrack {
    const char* file_name;
    const char* what;
    std::string bytes;
};

// ID3v1 texts are in code page 1252, as a tagging program on a Western
// Windows writes them.
std::vector<SampleTrack> sample() {
    // ID3v1 tags are appended to the audio and ID3v2 tags put in front of it, where readers look
    // for them. In 07 a picture frame comes before the texts, so they are reached only by getting
    // past it. The labels in main count on these seven files and their order.
    return {
        {"01 harbour.mp3", "ID3v1.1, with album, year and track",
         audio + id3v1("Lena Marsh", "Harbour Lights", "Tides", "1998", 3)},
        {"02 demo_take.mp3", "no tag", audio},
        {"03 cafe.mp3", "ID3v1, accented", audio + id3v1("Zo\xEB Adler", "Caf\xE9 Noir")},
        {"04 dont stop.mp3", "ID3v1, curly apostrophe",
         audio + id3v1("The Overpass", "Don\x92t Stop")},
        {"05 wave.mp3", "ID3v1 holding a ~", audio + id3v1("Shoreline", "Wave ~ Sound")},
        {"06 long road.mp3", "ID3v2.4 only, UTF-8, 74 characters, album, year, gain -8.3 dB",
         v2::tag(4, v2::frame(
                        4, "TIT2",
                        v2::utf8_text(
                            "The Long Road Home Through the Northern Hills and Down to the Sea")) +
                        v2::frame(4, "TPE1", v2::utf8_text("The Overpass")) +
                        v2::frame(4, "TALB", v2::utf8_text("Hills")) +
                        v2::frame(4, "TDRC", v2::utf8_text("2019-04-12")) +
                        gain_frame(4, "REPLAYGAIN_TRACK_GAIN", "-8.30 dB")) +
             audio},
        {"07 kino.mp3", "ID3v2.3 only, UTF-16, Cyrillic, gain -4.2 dB",
         v2::tag(3, v2::picture(3, 20000) + v2::frame(3, "TIT2", v2::utf16_text(u"Группа крови")) +
                        v2::frame(3, "TPE1", v2::utf16_text(u"Кино")) +
                        gain_frame(3, "REPLAYGAIN_TRACK_GAIN", "-4.20 dB")) +
             audio},
    };
}

// The target lies outside the MP3 folder, so the shortcut there is the only way to it.
constexpr char shortcut_name[] = "08 night drive.mp3.lnk";
constexpr char shortcut_target[] = "Music\\night drive.mp3";

// The folders inside the MP3 folder, as a library is kept: an album folder
// (with a FLAC file the game does not play), and a file named in Greek,
// which code page 1252 cannot spell.
constexpr char album_track[] = "Lena Marsh\\Tides\\09 low tide.mp3";
// Shares the album track's folder, so the walk meets a playable and an unplayable format side by
// side.
constexpr char album_flac[] = "Lena Marsh\\Tides\\09 low tide.flac";
constexpr wchar_t greek_folder[] = L"Greek";
constexpr wchar_t greek_track[] = L"10 \u039B\u03B5\u03C5\u03BA\u03CC.mp3"; // 10 Λευκό.mp3

// A file at a path relative to folder, in wide characters.
void write_wide(const std::string& folder, const std::wstring& path, const std::string& bytes) {
    // Widens the folder's path byte by byte, which is right for ASCII only, so the folder must
    // have a plain ASCII path.
    const std::wstring full = std::wstring(folder.begin(), folder.end()) + L"\\" + path;
    // The wide call is needed because the ANSI one cannot spell the Greek name. It creates the
    // file but no folders, so the folder must be there already.
    const HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Counted from 0, and read from the host's memory at each call, so it follows the changes made
// during a frame.
std::uint32_t current_index() {
    return host::at<std::uint32_t>(host::current_track_index);
}

// An empty event leaves the left column blank, for a line that belongs to the one above.
void say(const std::string& event, const std::string& what) {
    std::printf("  %-40s %s\n", event.c_str(), what.c_str());
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

constexpr char title_format[] = "[%artist% - ]%title%[ (%album%[, %year%])]";
constexpr char now_playing_file[] = "nowplaying.txt";

// The now-playing file's text each time it changes, as a streaming program
// reads it (UTF-8, its line end shown as \r\n).
void show_now_playing() {
    // Starts without a value, which equals no text, so the first call prints even when the file is
    // empty.
    static std::optional<std::string> last;
    const std::string text = standin::read_file(now_playing_file);
    if (last == text)
        return;
    last = text;
    // Only this copy is altered for printing; last keeps the raw text, which the next comparison
    // needs. The size test keeps size() - 2 from wrapping for texts under two characters.
    std::string shown = text;
    if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0)
        shown.replace(shown.size() - 2, 2, "\\r\\n");
    say("", std::string(now_playing_file) + ": " + (text.empty() ? "empty" : quoted(shown)));
}

// One frame of the game, and what the player reads on screen after it.
void show(const std::string& event) {
    // The frame runs first, so the track number and the now-playing file are those after whatever
    // the module did in it.
    const std::optional<standin::DrawnTitle> drawn = standin::frame();
    char track[16];
    std::snprintf(track, sizeof track, "track %u  ", current_index() + 1);
    say(event, track + (drawn ? quoted(drawn->text) : std::string("(no title on screen)")));
    show_now_playing();
}

// The host at the end of a track: it reaches its advance site.
void track_ends(const std::string& event) {
    // The advance comes before the frame, so that the frame already draws the new track.
    standin::call_site(host::advance_site);
    show(event);
}

// A key pressed before a frame; true when the module moved the stream to
// its end, which the host then plays out.
bool press(WORD key) {
    // Counted before the key goes down: a skip shows as one more stream position after the frame.
    // That frame is not printed; callers use show or on_screen for it.
    const std::size_t moves = standin::stream_positions().size();
    standin::press_key(key);
    standin::frame();
    return standin::stream_positions().size() > moves;
}

// A skip only moves the stream close to the track's end, so the index changes when the track is
// then played out.
void press_and_play_out(WORD key, const std::string& event) {
    if (press(key))
        track_ends(event);
    else
        say(event, "no skip");
}

// The screen as the last frame left it.
std::string on_screen() {
    // Runs no frame, unlike show, so it can report the very frame that press has just run.
    const std::string text = standin::screen_title();
    return text.empty() ? "(no title on screen)" : quoted(text);
}

// Frames with the pad's buttons as given; the skips the module made.
std::size_t pad_frames(const std::vector<WORD>& buttons_each_frame) {
    // Each entry lasts one frame, so a repeated value is a button held down. A final 0 lets go of
    // all buttons, ready for the next use of the pad.
    const std::size_t moves = standin::stream_positions().size();
    for (WORD buttons : buttons_each_frame) {
        standin::set_pad(0, buttons);
        standin::frame();
    }
    return standin::stream_positions().size() - moves;
}

} // namespace

// Runs one fixed script in which each step starts from the state the one before left, so moving or
// adding a step changes what later lines show. The result is 1 only when the module could not be
// copied or loaded; an outcome marked "wrong" is printed but leaves the result at 0.
int main(int argc, char** argv) {
    // Must come before the copies below, which are made from the path set here.
    if (argc > 1) {
        standin::set_module_path(argv[1]);
    }
    standin::install();
    standin::WorkDir game_folder;
    // The two copies of the module stay loaded, and their files locked, until
    // the game has ended.
    standin::remove_when_this_process_ends(game_folder.path());
    // The files have to be in place before the list build further down, which walks the folder.
    for (const SampleTrack& track : sample()) {
        game_folder.write_file(std::string("MP3\\") + track.file_name, track.bytes);
    }
    game_folder.write_file(shortcut_target,
                           v2::tag(3, v2::frame(3, "TIT2", v2::utf16_text(u"Night Drive")) +
                                          v2::frame(3, "TPE1", v2::utf16_text(u"Lena Marsh")) +
                                          gain_frame(3, "REPLAYGAIN_TRACK_GAIN", "-9.60 dB")) +
                               audio);
    game_folder.add_shortcut(shortcut_name, shortcut_target);
    game_folder.write_file(std::string("MP3\\") + album_track,
                           v2::tag(3, v2::frame(3, "TIT2", v2::utf16_text(u"Low Tide")) +
                                          v2::frame(3, "TPE1", v2::utf16_text(u"Lena Marsh")) +
                                          v2::frame(3, "TALB", v2::utf16_text(u"Tides"))) +
                               audio);
    game_folder.write_file(std::string("MP3\\") + album_flac, "fLaC");
    // Makes one level only, so it relies on the MP3 folder made by the writes above. write_wide
    // needs this folder to exist.
    CreateDirectoryW((std::wstring(game_folder.path().begin(), game_folder.path().end()) +
                      L"\\MP3\\" + greek_folder)
                         .c_str(),
                     nullptr);
    write_wide(game_folder.path(), std::wstring(L"MP3\\") + greek_folder + L"\\" + greek_track,
               audio);
    // The additions follow the shipped text directly, so that text must end in a line end, or the
    // first added key would join its last line.
    const std::string settings = standin::read_file(TUNEBRIDGE_SHIPPED_SETTINGS);
    game_folder.write_file("tunebridge.cfg",
                           settings + "key_shuffle F8\r\nkey_title F6\r\npad_next LB+A\r\ntitle_format \"" +
                               title_format + "\"\r\nnow_playing \"" + now_playing_file + "\"\r\n");
    standin::connect_pad(0);

    // The code page is printed because the tags' accented letters are bytes of code page 1252 and
    // read differently under another.
    std::printf("TuneBridge in a stand-in for gta3.exe 1.0, code page %u\n\n", GetACP());
    std::printf("The MP3 folder:\n");
    for (const SampleTrack& track : sample()) {
        std::printf("  %-24s %s\n", track.file_name, track.what);
    }
    std::printf("  %-24s shortcut to %s (ID3v2.3, gain -9.6 dB)\n", shortcut_name, shortcut_target);
    // The path has 32 characters, too long for the 24-character column, so the description goes on
    // a second line behind an empty cell.
    std::printf("  %s\n  %-24s ID3v2.3, in an album folder, beside a FLAC file\n", album_track,
                "");
    // Padding counts bytes, and the five Greek letters take two each in UTF-8: 24 columns need a
    // width of 29.
    std::printf("  %-29s no tag, a name code page 1252 cannot spell\n",
                "Greek\\10 \xCE\x9B\xCE\xB5\xCF\x85\xCE\xBA\xCF\x8C.mp3");
    // Fixed text apart from the two values put in, so it has to be kept in step with the settings
    // written above.
    std::printf("\ntunebridge.cfg as shipped (subfolders, id3v2, tidy_titles, shuffle_order,\n"
                "show_shuffle, log and replay_gain on, preamp +6 dB), with key_shuffle F8,\n"
                "key_title F6, pad_next LB+A, title_format \"%s\"\n"
                "and now_playing \"%s\" added.\n"
                "tunebridge.asi in the game folder, and an old copy left in scripts\\, with an\n"
                "old tunebridge.cfg of its own. A pad is plugged in.\n",
                title_format, now_playing_file);
    std::printf("\nWhat the player sees (a key skips by moving the stream to 100 ms before\n"
                "its end, and the track ends there):\n");

    // Two files with paths of their own, so that Windows loads them as two modules with separate
    // data; loading one path twice would only return the first again.
    const std::string module = game_folder.path() + "\\tunebridge.asi";
    const std::string old_copy = game_folder.path() + "\\scripts\\tunebridge (old copy).asi";
    CreateDirectoryA((game_folder.path() + "\\scripts").c_str(), nullptr);
    // The old copy's own settings, from before, with a typing mistake.
    game_folder.write_file("scripts\\tunebridge.cfg", "log 1\r\nshufle 1\r\n");
    // The order of the tests matters: both copies must exist before the first is loaded, and a
    // failure stops the rest.
    if (!CopyFileA(standin::module_path().c_str(), module.c_str(), FALSE) ||
        !CopyFileA(standin::module_path().c_str(), old_copy.c_str(), FALSE) ||
        LoadLibraryA(module.c_str()) == nullptr) {
        std::printf("the module did not load from %s\n", standin::module_path().c_str());
        return 1;
    }
    // Taken between the two loads, so the changed bytes counted later are only those written since
    // the first copy was in place.
    const standin::Snapshot after_first = standin::snapshot();
    SetCurrentDirectoryA((game_folder.path() + "\\scripts").c_str());
    LoadLibraryA(old_copy.c_str());
    // Back in the game's folder before any frame runs, because the now-playing file is named by a
    // relative path.
    SetCurrentDirectoryA(game_folder.path().c_str());
    say("The game loads both copies",
        "the old copy finds one running: " +
            std::to_string(standin::changed_bytes(after_first).size()) + " bytes written by it");
    // Comes after both loads, so the list is built with the module already in place.
    standin::call_site(host::list_build_call_site);
    char found[64];
    std::snprintf(found, sizeof found, "%u tracks in the list", host::at<std::uint32_t>(host::track_count));
    say("The game builds its MP3 list", found);

    // The game's virtual stream runs from the start, through every track.
    standin::set_virtual_position(2500);
    standin::tune_in();
    show("The radio tunes to MP3");
    // show above ran frame 1, this loop runs 2 to 59, and the next show runs the 60th.
    for (int frame = 2; frame < 60; ++frame) {
        standin::frame();
    }
    show("... the 60th frame");
    show("The next frame");
    // The texts of 03 cafe.mp3 drawn straight from UTF-16, to compare with the title that came
    // through the code page.
    const std::string unicode =
        standin::draw(u"Zo\u00EB Adler - Caf\u00E9 Noir").text;
    say("  The same title as Unicode would draw", quoted(unicode));
    // The labels are fixed and rely on the list's ten tracks: seven samples, the shortcut, the
    // Greek file and the album track. From track 3, these nine endings lead through 4 to 10, then
    // to 1 and 2.
    track_ends("The track ends");
    track_ends("The track ends");
    track_ends("The track ends: long, cut at a word");
    track_ends("The track ends: Cyrillic, spelled out");
    track_ends("The track ends: a shortcut");
    track_ends("The track ends: a Greek file name");
    track_ends("The track ends: from an album folder");
    track_ends("The track ends, the list wraps");
    track_ends("The track ends: a file name, tidied");
    {
        // What the game's stream volume calls for each track end in: 100 is
        // the station playing, 25 turned down while the radio retunes.
        const std::uint32_t playing = current_index();
        // Sets the index directly, without the advance site, so no track ends while the volumes
        // are read.
        for (std::uint32_t i = 0; i < host::at<std::uint32_t>(host::track_count); ++i) {
            host::at<std::uint32_t>(host::current_track_index) = i;
            // Emptied for each track, so that entry 0 is the volume from the playing pass and
            // entry 1 the one from the retuning pass. The two passes must stay in this order.
            standin::clear_stream_volumes();
            standin::service_pass(standin::volume_playing);
            standin::service_pass(standin::volume_retuning);
            const std::vector<std::int32_t> volumes = standin::stream_volumes();
            char levelled[64];
            std::snprintf(levelled, sizeof levelled, "track %u  volume 100 -> %d, 25 -> %d", i + 1,
                          volumes.at(0), volumes.at(1));
            say(i == 0 ? "The game sets the music's volume" : "", levelled);
        }
        // Puts back the track that was playing; otherwise the steps below would go on from the
        // last one in the list.
        host::at<std::uint32_t>(host::current_track_index) = playing;
    }

    standin::tune_away();
    for (int frame = 0; frame < 100; ++frame) {
        standin::frame();
    }
    show("The radio is on another station");
    // 183,000 ms pass while the radio is away, so the return to MP3 finds the stream three minutes
    // further on.
    standin::pass_time(3 * 60 * 1000 + 3000);
    standin::tune_in();
    show("Three minutes later, back to MP3");

    press_and_play_out(VK_F5, "F5: next track");
    press_and_play_out(VK_F4, "F4: previous track");
    {
        // The keyboard repeats a held key about 30 times a second.
        const std::size_t moves = standin::stream_positions().size();
        // Key-down goes out on every second frame, 30 times in 60 frames, with no release in
        // between: to the module this is one long press.
        for (int frame = 0; frame < 60; ++frame) {
            if (frame % 2 == 0)
                standin::send_key(VK_F5, true);
            standin::frame();
        }
        // The release gets a frame of its own before the skips are counted, so one made on letting
        // go would show in the number.
        standin::send_key(VK_F5, false);
        standin::frame();
        say("F5 held for a second, repeating",
            std::to_string(standin::stream_positions().size() - moves) + " skip");
        track_ends("The track ends");
    }
    {
        const WORD lb = XINPUT_GAMEPAD_LEFT_SHOULDER, a = XINPUT_GAMEPAD_A;
        // Two frames of LB alone, three of LB with A, then none. The combination is held across
        // frames, so the count shows whether holding it repeats the skip.
        const std::size_t skips = pad_frames({lb, lb, lb | a, lb | a, lb | a, 0});
        say("Pad: LB held, then A, held", std::to_string(skips) + " skip");
        track_ends("The track ends");
    }
    press(VK_F3);
    say("F3", "nothing: shuffle is on F8 now");
    press(VK_F8);
    // Reads the frame press ran; show would run one more.
    say("F8: shuffle on (each track once)", on_screen());
    const std::uint32_t count = host::at<std::uint32_t>(host::track_count);
    // Starts at 1 because the current track already counts as the first of the round: ten tracks
    // need nine endings.
    for (std::uint32_t track = 1; track < count; ++track) {
        track_ends("The track ends");
    }
    // Two steps back, then two endings forward, return to the last track of the round, so the
    // third ending begins a new one.
    press_and_play_out(VK_F4, "F4: back to the one before");
    press_and_play_out(VK_F4, "F4: and the one before that");
    track_ends("The track ends: forward again");
    track_ends("The track ends: forward again");
    track_ends("The track ends: a new round");
    // Clears the game's own countdown, so the title goes at once and F6 has something to bring
    // back.
    host::at<std::uint8_t>(host::display_countdown) = 0;
    show("The title has gone");
    press(VK_F6);
    show("F6: the title once more");
    press(VK_F8);
    say("F8: shuffle off", on_screen());
    // 59 frames here and one in show make the 60 of the label, counted from the frame that press
    // ran.
    for (int frame = 1; frame < 60; ++frame)
        standin::frame();
    show("60 frames later: the notice is over");
    track_ends("The track ends: the next in order");

    standin::tune_away();
    const bool skipped_while_off = press(VK_F5);
    say("F5 while on another station", skipped_while_off ? "skip (wrong)" : "nothing");
    standin::tune_in();
    // Counted after tuning in, so only a move made in the three frames below is put down to the
    // earlier F5.
    const std::size_t moves = standin::stream_positions().size();
    for (int frame = 0; frame < 3; ++frame)
        standin::frame();
    say("Back to MP3", standin::stream_positions().size() > moves
                           ? "the F5 from the other station skips (wrong)"
                           : "the F5 from the other station does nothing");
    {
        // Lasts until the end of this block, so the game is in front again for the frame that
        // follows.
        standin::OtherProgramInFront other;
        const bool skipped = press(VK_F5);
        say("F5 in another program", skipped ? "skip (wrong)" : "nothing: the game is not in front");
    }
    // The first frame back in the game only looks at the keys.
    standin::frame();
    press_and_play_out(VK_F5, "Back in the game: F5");

    // What the player finds beside each tunebridge.cfg afterwards.
    for (const char* folder : {"", "scripts\\"}) {
        // The same prefix serves the heading and the path; the empty one stands for the game's
        // folder.
        std::printf("\n%stunebridge.log after the run:\n", folder);
        const std::string log =
            standin::read_file(game_folder.path() + "\\" + folder + "tunebridge.log");
        std::size_t start = 0;
        // Prints the text before each line end and goes on 2 bytes after it: in "a\r\nb\r\n" the
        // ends are at 1 and 4, the starts at 0 and 3. An empty log prints no lines.
        for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            std::printf("  %s\n", log.substr(start, end - start).c_str());
        }
    }
    return 0;
}
