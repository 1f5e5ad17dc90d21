// The walk of the MP3 folder, answered to the game's own folder walk one
// entry at a time: every file of the folder and of the folders inside it,
// each named by its path relative to the MP3 folder in the ANSI code page,
// and what was left out, for the log.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/id3v2.h"

// The attribute bits of a folder entry that the walk looks at (the system's
// own values).
inline constexpr std::uint32_t entry_hidden = 0x2;
inline constexpr std::uint32_t entry_system = 0x4;
inline constexpr std::uint32_t entry_folder = 0x10;
inline constexpr std::uint32_t entry_reparse_point = 0x400; // a link or a junction

// A folder's identity on its volume: two paths that reach the same folder
// (a link, a junction, a loop) give the same one.
struct FolderIdentity {
    std::uint32_t volume_serial;
    std::uint64_t file_index;
    // False when the system could not tell. Such a folder is walked
    // unchecked, unless it is reached through a link: only a link can make a
    // loop, and a loop with no way to tell would be walked again and again.
    bool known;
};

// A file's identity and state on its volume, as its folder's listing tells
// them: any change of its bytes or its record (a tag editor that keeps the
// size and puts the write time back still changes the change time; a file
// put in its place has another index). Times are the system's 100 ns counts.
struct FileState {
    std::uint64_t size;
    std::uint64_t write_time;
    std::uint64_t change_time;
    std::uint64_t file_index;
};

inline bool same_state(const FileState& a, const FileState& b) {
    return a.size == b.size && a.write_time == b.write_time && a.change_time == b.change_time &&
           a.file_index == b.file_index;
}

// One entry of a folder, as the system gives it. The pointers stay valid
// until the next call of next, rewind or close on the same folder.
struct FolderEntry {
    const std::uint16_t* name; // the long name, UTF-16
    std::size_t name_length;
    const std::uint16_t* short_name; // the 8.3 name, UTF-16; length 0 for none
    std::size_t short_length;
    std::uint32_t attributes;
    const void* payload; // the source's own record of the entry, handed back untouched
    // The identity of the folder the entry names, where the listing tells
    // it (known false otherwise): the folder then need not be asked. The
    // walk takes it only from a folder that is no link or junction, whose
    // entry may tell the link itself.
    FolderIdentity identity;
    FileState state;
    bool state_known; // false where the listing does not tell all of it
};

// The folders as the walk sees them.
struct FolderSource {
    void* context;
    // Opens the folder at path: UTF-16, relative to the MP3 folder, each
    // folder followed by a backslash (length 0: the MP3 folder itself); at
    // most walk_path_most units. Identity, when it is not null, holds the
    // folder's identity as its listing told it, or sets it when that is not
    // known. Null when the folder cannot be opened.
    void* (*open)(void* context, const std::uint16_t* path, std::size_t length,
                  FolderIdentity* identity);
    // The folder's next entry, in the system's order; false at the end.
    bool (*next)(void* context, void* folder, FolderEntry& entry);
    // Starts the folder again from its first entry; false when it cannot be
    // read again (it stays open, to be closed).
    bool (*rewind)(void* context, void* folder);
    void (*close)(void* context, void* folder);
};

// Results of a Utf16ToAnsi beside the length written.
inline constexpr std::size_t ansi_unspellable = static_cast<std::size_t>(-1);
inline constexpr std::size_t ansi_no_room = static_cast<std::size_t>(-2);

// UTF-16 to the system's ANSI code page, without a zero: the bytes written,
// at most room; ansi_unspellable when a character has no exact form there
// (no best fit, no default character); ansi_no_room when it does not fit.
using Utf16ToAnsi = std::size_t (*)(const std::uint16_t* units, std::size_t count, char* out,
                                    std::size_t room);

// The game joins the MP3 folder and an entry's name in a buffer of 260
// characters: the joined path has at most 259.
inline constexpr std::size_t walk_path_most = 259;
// Levels below the MP3 folder whose files are listed; a folder below them is
// not opened.
inline constexpr int walk_depth_most = 16;

struct WalkInput {
    FolderSource source;
    Utf16ToAnsi to_ansi;
    // The MP3 folder's own path in ANSI bytes, its final backslash included.
    std::size_t folder_length;
    bool subfolders; // the folders below the MP3 folder are walked
};

// Why an entry was not handed over.
enum class LeftOut : std::uint8_t {
    format,            // below the MP3 folder, not a .mp3, .wav or .lnk
    no_short_name,     // a character the code page cannot spell, and no short name
    path_too_long,     // the joined path would not fit the game's buffer
    folder_not_opened, // a folder the system would not open
    not_a_track,       // handed over, but the game made no track of it
    reached_twice,     // a folder already walked, reached again
    too_deep,          // a folder below walk_depth_most levels
};
inline constexpr int left_out_reasons = 7;

// Left out entries named in the log, and the bytes kept of each one's path.
inline constexpr int named_left_out_most = 20;
inline constexpr std::size_t named_path_room = 512;
// Extensions counted one by one, of each kind of file; the others of the
// kind are counted together.
inline constexpr int format_kinds_most = 12;
inline constexpr std::size_t extension_room = 16;

struct NamedLeftOut {
    std::uint32_t order; // its place in walk order among the entries handed over
    LeftOut reason;
    char path[named_path_room]; // UTF-8, relative to the MP3 folder; a folder ends in a backslash
};

struct FormatCount {
    char extension[extension_room]; // UTF-8, ASCII letters in upper case; "(none)"
    std::uint32_t count;
};

// The files of one kind left out for their format, by extension.
struct FormatCounts {
    FormatCount kinds[format_kinds_most];
    int kind_count;
    // Files of the extensions beyond format_kinds_most, or too long to keep.
    std::uint32_t others;
};

// What one list build's walk found.
struct WalkFindings {
    std::uint32_t folders_walked; // the MP3 folder included
    bool folder_not_opened;       // the MP3 folder itself could not be opened
    std::uint32_t handed;         // entries handed over
    std::uint32_t left_out[left_out_reasons];
    // Of the files left out for their format, those of an audio format
    // (FLAC, OGG, M4A and the like), which a player may convert to play, and
    // the others (pictures, text, playlists).
    FormatCounts audio_formats;
    FormatCounts other_files;
    // The first left out in walk order, formats aside (their extensions
    // tell them); the rest are only counted.
    NamedLeftOut named[named_left_out_most];
    int named_count;
    // With subfolders off: the files that subfolders on would add.
    std::uint32_t files_below;
};

// The entries handed over in one list build, kept until the game's records
// are matched against them, then freed.
struct HandedChunk;
struct HandedList {
    HandedChunk* first;
    HandedChunk* last;
    std::uint32_t count;
    bool incomplete; // memory ran out: the entries after count are not kept
};

// An entry handed over, as the walk gives it. The texts stay valid until
// the next walk_next or walk_stop.
struct WalkItem {
    const char* name; // ANSI, relative to the MP3 folder, zero-terminated
    std::size_t name_length;
    const std::uint16_t* long_name; // the entry's own long name, without its folders
    std::size_t long_length;
    bool shortened; // the entry's own part of name is its short name
    std::uint32_t attributes;
    const void* payload; // the source's record of the entry
    FileState state;
    bool state_known;
};

// Room for the ANSI form of any name the system gives: 255 UTF-16 units
// take at most three bytes each.
inline constexpr std::size_t walk_name_room = 1024;

// One folder open on the way down.
struct WalkLevel {
    void* folder;
    // Where this folder's path ends in the walk's ansi_path, open_path and
    // shown_path.
    std::uint16_t ansi_end;
    std::uint16_t open_end;
    std::uint16_t shown_end;
    bool shown_cut;      // the shown path was cut before this folder's end: it ends in "..."
    bool folders_pass;   // its subfolders are being walked (its files are done)
    bool has_subfolders; // its files pass saw one
};

struct Walk {
    WalkInput input;
    WalkFindings* findings; // null: nothing is recorded
    HandedList* handed;     // null: nothing is kept
    bool files_below_only;  // only the files below the MP3 folder are handed over
    int depth;              // of the innermost open folder; -1 once the walk ended
    WalkLevel levels[walk_depth_most + 1];
    char ansi_path[walk_path_most + 1];
    std::uint16_t open_path[walk_path_most + 1];
    char shown_path[named_path_room]; // UTF-8, cut where it does not fit
    char scratch[walk_name_room];     // a name's ANSI form, before it is known to fit
    // The identities of the folders walked: open addressing, grown as
    // needed, freed by walk_stop.
    FolderIdentity* visited;
    std::size_t visited_room;
    std::size_t visited_count;
};

// Opens the MP3 folder; the walk lives in the caller's memory, and
// walk_stop must follow, at the end or before. Findings, when given, start
// anew; handed, when given, must start empty, and gets every entry handed
// over.
void walk_start(Walk& walk, const WalkInput& input, WalkFindings* findings, HandedList* handed);

// The next entry to hand over; false at the end, with every folder closed.
// Within each folder: its files in the source's order, then each of its
// subfolders walked whole, in the source's order. With subfolders off: every
// entry of the MP3 folder, folders included. Either way an entry whose
// joined path would not fit, or whose name cannot be spelled without a short
// name, is left out.
bool walk_next(Walk& walk, WalkItem& item);

// Closes what is still open and frees the walk's memory; the walk then ends.
// Harmless on a walk that ended or was stopped.
void walk_stop(Walk& walk);

// Sets findings.files_below: the files below the MP3 folder that the walk
// with subfolders on would hand over. A whole walk of its own.
void count_files_below(Walk& scratch, const WalkInput& input, WalkFindings& findings);

// An entry of a HandedList; its texts stay valid until handed_free.
struct HandedEntry {
    const char* name; // as handed over
    std::size_t name_length;
    // The long name when the entry's own part of name is its short name;
    // null otherwise.
    const std::uint16_t* long_name;
    std::size_t long_length;
    bool folder;
    std::uint32_t index; // its place among the entries handed over
};

// Walks the game's records beside the list: the records keep the walk's
// order, and are those of the entries the game could open.
struct HandedCursor {
    const HandedChunk* chunk;
    std::size_t offset; // of the entry at the cursor in chunk
    std::uint32_t index;
    bool lost; // a record matched no entry: the rest is not judged
};
HandedCursor handed_cursor(const HandedList& list);

// Finds the entry of the game's next record, named name. The files passed
// on the way did not become tracks: they are counted and named in findings
// (their paths converted by ansi). False when no later entry has that name:
// the cursor is lost, and every later call is false.
bool match_record(HandedCursor& cursor, const char* name, WalkFindings& findings, AnsiToUtf16 ansi,
                  HandedEntry& entry);

// After the game's last record: the files left did not become tracks.
void match_rest(HandedCursor& cursor, WalkFindings& findings, AnsiToUtf16 ansi);

void handed_free(HandedList& list);
