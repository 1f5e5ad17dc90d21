#include "catalogue/folder_walk.h"

#include <cstdlib>
#include <cstring>

#include "text/ascii.h"
#include "text/utf.h"

// The chunks of a HandedList: entries one after another, each its header,
// its name and zero, then (2-aligned) the long name's units.
struct HandedChunk {
    HandedChunk* next;
    std::size_t used;
    std::size_t room;
    alignas(4) unsigned char data[1];
};

namespace {

constexpr char ellipsis[] = "...";
constexpr std::size_t ellipsis_length = sizeof ellipsis - 1;

constexpr std::uint32_t hidden_or_system = entry_hidden | entry_system;

bool is_dot_entry(const FolderEntry& e) {
    return (e.name_length == 1 && e.name[0] == '.') ||
           (e.name_length == 2 && e.name[0] == '.' && e.name[1] == '.');
}

std::uint16_t upper_ascii(std::uint16_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint16_t>(c - 'a' + 'A') : c;
}

// The folders Windows keeps for itself at a drive's root. They carry the
// hidden and system attributes, but not on a drive that Wine or Proton
// mounts from the Unix side: there only their names tell them.
bool is_system_folder_name(const FolderEntry& e) {
    static const char* const names[] = {"$RECYCLE.BIN", "System Volume Information", "RECYCLER"};
    for (const char* name : names) {
        if (e.name_length == std::strlen(name) && ends_folded(e.name, e.name_length, name))
            return true;
    }
    return false;
}

// The files that the game plays from the folders below the MP3 folder.
bool is_playable(const FolderEntry& e) {
    return ends_folded(e.name, e.name_length, ".mp3") ||
           ends_folded(e.name, e.name_length, ".wav") || ends_folded(e.name, e.name_length, ".lnk");
}

// Drops characters from the end of the UTF-8 text out until "..." and a
// zero fit in room, then appends the "...".
void cut_with_ellipsis(char* out, std::size_t& length, std::size_t room) {
    while (length > 0 && length + ellipsis_length >= room) {
        --length;
        while (length > 0 && (static_cast<unsigned char>(out[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(out + length, ellipsis, ellipsis_length + 1);
    length += ellipsis_length;
}

// Appends the UTF-8 of units to the text out of length bytes, with its zero,
// in room bytes; a surrogate without its pair becomes U+FFFD. False when not
// all of it fits: the text is then cut at a whole character and ends in
// "...".
bool append_utf8(char* out, std::size_t& length, std::size_t room, const std::uint16_t* units,
                 std::size_t count) {
    for (std::size_t i = 0; i < count;) {
        char bytes[utf8_most_bytes];
        const std::size_t n = put_utf8_code(next_utf16_code(units, count, i), bytes);
        if (length + n >= room) {
            cut_with_ellipsis(out, length, room);
            return false;
        }
        std::memcpy(out + length, bytes, n);
        length += n;
    }
    out[length] = '\0';
    return true;
}

const std::uint16_t backslash = '\\';

// --- Findings ----------------------------------------------------------------

// Where a left out entry stands among the entries handed over: one that the
// walk left out stands just before the next entry handed over; one that the
// game dropped, at its own place.
std::uint32_t walk_order(std::uint32_t handed) {
    return 2 * handed;
}
std::uint32_t not_a_track_order(std::uint32_t index) {
    return 2 * index + 1;
}

// A place among the first named_left_out_most left out, in walk order; null
// when the entry comes after all of them. The walk's own entries come in
// order, and the game's dropped ones later, in order among themselves.
NamedLeftOut* name_left_out(WalkFindings& f, std::uint32_t order, LeftOut reason) {
    int at = f.named_count;
    while (at > 0 && f.named[at - 1].order > order)
        --at;
    if (at == named_left_out_most)
        return nullptr;
    if (f.named_count < named_left_out_most)
        ++f.named_count;
    std::memmove(&f.named[at + 1], &f.named[at],
                 static_cast<std::size_t>(f.named_count - 1 - at) * sizeof f.named[0]);
    NamedLeftOut& named = f.named[at];
    named.order = order;
    named.reason = reason;
    named.path[0] = '\0';
    return &named;
}

// Whether the extension (its units after the dot) is that of an audio
// format the game does not play, which a player may convert.
bool is_audio_extension(const std::uint16_t* units, std::size_t count) {
    static const char* const extensions[] = {
        "aac", "ac3", "aif", "aifc", "aiff", "alac", "amr",  "ape", "au",   "caf",
        "dff", "dsf", "dts", "flac", "m4a",  "m4b",  "m4p",  "mid", "midi", "mka",
        "mp1", "mp2", "mpa", "mpc",  "oga",  "ogg",  "opus", "ra",  "shn",  "snd",
        "spx", "tak", "tta", "voc",  "w64",  "wave", "weba", "wma", "wv",
    };
    for (const char* extension : extensions) {
        if (count == std::strlen(extension) && ends_folded(units, count, extension))
            return true;
    }
    return false;
}

void count_kind(FormatCounts& counts, const char (&extension)[extension_room]) {
    for (int i = 0; i < counts.kind_count; ++i) {
        if (std::strcmp(counts.kinds[i].extension, extension) == 0) {
            ++counts.kinds[i].count;
            return;
        }
    }
    if (counts.kind_count == format_kinds_most) {
        ++counts.others;
        return;
    }
    FormatCount& kind = counts.kinds[counts.kind_count++];
    std::memcpy(kind.extension, extension, sizeof extension);
    kind.count = 1;
}

// The extension of a file left out for its format, as the log counts it.
void count_format(WalkFindings& f, const FolderEntry& e) {
    ++f.left_out[static_cast<int>(LeftOut::format)];
    char extension[extension_room] = "(none)";
    std::size_t dot = e.name_length;
    while (dot > 0 && e.name[dot - 1] != '.')
        --dot;
    const std::size_t count = dot > 0 ? e.name_length - dot : 0;
    FormatCounts& counts =
        is_audio_extension(e.name + dot, count) ? f.audio_formats : f.other_files;
    if (count >= extension_room) {
        ++counts.others;
        return;
    }
    if (count > 0) {
        std::uint16_t units[extension_room];
        for (std::size_t i = 0; i < count; ++i)
            units[i] = upper_ascii(e.name[dot + i]);
        std::size_t length = 0;
        if (!append_utf8(extension, length, sizeof extension, units, count)) {
            ++counts.others;
            return;
        }
    }
    count_kind(counts, extension);
}

// --- Folders walked ------------------------------------------------------------

std::size_t identity_slot(const FolderIdentity& id, std::size_t room) {
    std::uint64_t h =
        (id.file_index ^ static_cast<std::uint64_t>(id.volume_serial) << 32) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(h >> 32) & (room - 1);
}

bool was_visited(const Walk& w, const FolderIdentity& id) {
    if (w.visited_room == 0)
        return false;
    for (std::size_t i = identity_slot(id, w.visited_room); w.visited[i].known;
         i = (i + 1) & (w.visited_room - 1)) {
        if (w.visited[i].volume_serial == id.volume_serial &&
            w.visited[i].file_index == id.file_index)
            return true;
    }
    return false;
}

void put_visited(FolderIdentity* table, std::size_t room, const FolderIdentity& id) {
    std::size_t i = identity_slot(id, room);
    while (table[i].known)
        i = (i + 1) & (room - 1);
    table[i] = id;
}

// Keeps id, the table at most half full. Out of memory the folder goes
// unrecorded: the depth limit still ends a loop through it.
void note_visited(Walk& w, const FolderIdentity& id) {
    if (2 * (w.visited_count + 1) > w.visited_room) {
        const std::size_t room = w.visited_room == 0 ? 64 : 2 * w.visited_room;
        auto* table = static_cast<FolderIdentity*>(std::calloc(room, sizeof(FolderIdentity)));
        if (table == nullptr)
            return;
        for (std::size_t i = 0; i < w.visited_room; ++i) {
            if (w.visited[i].known)
                put_visited(table, room, w.visited[i]);
        }
        std::free(w.visited);
        w.visited = table;
        w.visited_room = room;
    }
    put_visited(w.visited, w.visited_room, id);
    ++w.visited_count;
}

// --- Handed list ---------------------------------------------------------------

constexpr std::size_t chunk_room = 32 * 1024;

struct HandedHeader {
    std::uint16_t name_length;
    std::uint16_t long_length;
    std::uint8_t folder;
};

std::size_t aligned(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

std::size_t long_name_offset(std::size_t name_length) {
    return aligned(sizeof(HandedHeader) + name_length + 1, 2);
}

std::size_t entry_size(std::size_t name_length, std::size_t long_length) {
    return aligned(long_name_offset(name_length) + 2 * long_length, alignof(HandedHeader));
}

void handed_add(HandedList& list, const WalkItem& item) {
    if (list.incomplete)
        return;
    const std::size_t long_length =
        item.shortened ? utf16_cut(item.long_name, item.long_length, 0xFFFF) : 0;
    const std::size_t size = entry_size(item.name_length, long_length);
    HandedChunk* chunk = list.last;
    if (chunk == nullptr || chunk->room - chunk->used < size) {
        const std::size_t room = size > chunk_room ? size : chunk_room;
        chunk = static_cast<HandedChunk*>(std::malloc(sizeof(HandedChunk) + room));
        if (chunk == nullptr) {
            list.incomplete = true;
            return;
        }
        chunk->next = nullptr;
        chunk->used = 0;
        chunk->room = room;
        (list.last != nullptr ? list.last->next : list.first) = chunk;
        list.last = chunk;
    }
    unsigned char* at = chunk->data + chunk->used;
    const HandedHeader header = {static_cast<std::uint16_t>(item.name_length),
                                 static_cast<std::uint16_t>(long_length),
                                 static_cast<std::uint8_t>((item.attributes & entry_folder) != 0)};
    std::memcpy(at, &header, sizeof header);
    std::memcpy(at + sizeof header, item.name, item.name_length + 1);
    std::memcpy(at + long_name_offset(item.name_length), item.long_name, 2 * long_length);
    chunk->used += size;
    ++list.count;
}

// --- The walk --------------------------------------------------------------------

WalkLevel& top(Walk& w) {
    return w.levels[w.depth];
}

// Counts entry e of the folder being walked as left out, and names it by
// its path in UTF-8 when it is among the first.
void leave_out(Walk& w, LeftOut reason, const FolderEntry& e) {
    if (w.findings == nullptr)
        return;
    ++w.findings->left_out[static_cast<int>(reason)];
    NamedLeftOut* named = name_left_out(*w.findings, walk_order(w.findings->handed), reason);
    if (named == nullptr)
        return;
    const WalkLevel& level = top(w);
    std::size_t length = level.shown_end;
    std::memcpy(named->path, w.shown_path, length);
    named->path[length] = '\0';
    if (!level.shown_cut &&
        append_utf8(named->path, length, sizeof named->path, e.name, e.name_length) &&
        (e.attributes & entry_folder) != 0)
        append_utf8(named->path, length, sizeof named->path, &backslash, 1);
}

// Writes entry e's part of the ANSI path at ansi_path + at: its long name,
// or its short name when the long one cannot be spelled. The joined path
// must leave reserve bytes to spare. False, the entry left out, when it
// cannot be handed over.
bool spell_part(Walk& w, const FolderEntry& e, std::size_t at, std::size_t reserve,
                std::size_t& length, bool& shortened) {
    shortened = false;
    std::size_t n = w.input.to_ansi(e.name, e.name_length, w.scratch, sizeof w.scratch);
    if (n == ansi_unspellable) {
        n = e.short_length == 0
                ? ansi_unspellable
                : w.input.to_ansi(e.short_name, e.short_length, w.scratch, sizeof w.scratch);
        if (n == ansi_unspellable) {
            leave_out(w, LeftOut::no_short_name, e);
            return false;
        }
        shortened = true;
    }
    const std::size_t used = w.input.folder_length + at + reserve;
    if (n == ansi_no_room || used > walk_path_most || n > walk_path_most - used) {
        leave_out(w, LeftOut::path_too_long, e);
        return false;
    }
    std::memcpy(w.ansi_path + at, w.scratch, n);
    w.ansi_path[at + n] = '\0';
    length = n;
    return true;
}

// Hands over entry e of the folder being walked, or leaves it out.
bool hand_over(Walk& w, const FolderEntry& e, WalkItem& item) {
    const WalkLevel& level = top(w);
    std::size_t length = 0;
    bool shortened = false;
    if (!spell_part(w, e, level.ansi_end, 0, length, shortened))
        return false;
    // The game takes a file for a shortcut only by a name ending in ".lnk" in
    // lower case. A short name is in upper case, and the walk hands over
    // shortcuts in any case below the MP3 folder; the file system does not
    // mind the case.
    char* part = w.ansi_path + level.ansi_end;
    if ((shortened || w.depth > 0) && (e.attributes & entry_folder) == 0 &&
        ends_folded(part, length, ".lnk")) {
        for (std::size_t i = length - 3; i < length; ++i)
            part[i] = static_cast<char>(part[i] | 0x20);
    }
    item.name = w.ansi_path;
    item.name_length = level.ansi_end + length;
    item.long_name = e.name;
    item.long_length = e.name_length;
    item.shortened = shortened;
    item.attributes = e.attributes;
    item.payload = e.payload;
    item.state = e.state;
    item.state_known = e.state_known;
    if (w.handed != nullptr)
        handed_add(*w.handed, item);
    if (w.findings != nullptr)
        ++w.findings->handed;
    return true;
}

// Opens subfolder e of the folder being walked as the next level down, or
// leaves it out.
void go_down(Walk& w, const FolderEntry& e) {
    if (w.depth == walk_depth_most) {
        leave_out(w, LeftOut::too_deep, e);
        return;
    }
    const WalkLevel& level = top(w);
    std::size_t length = 0;
    bool shortened = false;
    // Room for the folder's backslash and a name of one character: no file
    // of a longer folder path could fit.
    if (!spell_part(w, e, level.ansi_end, 2, length, shortened))
        return;
    // Opened by the names of its ANSI path, in UTF-16: an exact conversion
    // never gives more units than bytes, so the path fits.
    const std::uint16_t* units = shortened ? e.short_name : e.name;
    const std::size_t count = shortened ? e.short_length : e.name_length;
    const std::size_t open_end = level.open_end + count + 1;
    if (open_end > walk_path_most) {
        leave_out(w, LeftOut::path_too_long, e);
        return;
    }
    std::memcpy(w.open_path + level.open_end, units, 2 * count);
    w.open_path[open_end - 1] = '\\';
    FolderIdentity identity =
        (e.attributes & entry_reparse_point) == 0 ? e.identity : FolderIdentity{};
    void* folder = w.input.source.open(w.input.source.context, w.open_path, open_end, &identity);
    if (folder != nullptr && !identity.known && (e.attributes & entry_reparse_point) != 0) {
        w.input.source.close(w.input.source.context, folder);
        folder = nullptr;
    }
    if (folder == nullptr) {
        leave_out(w, LeftOut::folder_not_opened, e);
        return;
    }
    if (identity.known && was_visited(w, identity)) {
        w.input.source.close(w.input.source.context, folder);
        leave_out(w, LeftOut::reached_twice, e);
        return;
    }
    if (identity.known)
        note_visited(w, identity);
    if (w.findings != nullptr)
        ++w.findings->folders_walked;
    std::size_t shown_end = level.shown_end;
    const bool shown_cut =
        level.shown_cut ||
        !append_utf8(w.shown_path, shown_end, sizeof w.shown_path, e.name, e.name_length) ||
        !append_utf8(w.shown_path, shown_end, sizeof w.shown_path, &backslash, 1);
    w.ansi_path[level.ansi_end + length] = '\\';
    WalkLevel& below = w.levels[w.depth + 1];
    below.folder = folder;
    below.ansi_end = static_cast<std::uint16_t>(level.ansi_end + length + 1);
    below.open_end = static_cast<std::uint16_t>(open_end);
    below.shown_end = static_cast<std::uint16_t>(shown_end);
    below.shown_cut = shown_cut;
    below.folders_pass = false;
    below.has_subfolders = false;
    ++w.depth;
}

// The folder being walked gave its last entry: it is read again for its
// subfolders, once its files are done and it has any, or the walk goes back
// up.
void folder_done(Walk& w) {
    WalkLevel& level = top(w);
    if (!level.folders_pass && level.has_subfolders) {
        level.folders_pass = true;
        if (w.input.source.rewind(w.input.source.context, level.folder))
            return;
        if (w.findings != nullptr) {
            // Named by its own path, which its parent's shown path ends with.
            ++w.findings->left_out[static_cast<int>(LeftOut::folder_not_opened)];
            NamedLeftOut* named = name_left_out(*w.findings, walk_order(w.findings->handed),
                                                LeftOut::folder_not_opened);
            if (named != nullptr) {
                std::memcpy(named->path, w.shown_path, level.shown_end);
                named->path[level.shown_end] = '\0';
            }
        }
    }
    w.input.source.close(w.input.source.context, level.folder);
    level.folder = nullptr;
    --w.depth;
}

} // namespace

void walk_start(Walk& w, const WalkInput& input, WalkFindings* findings, HandedList* handed) {
    w.input = input;
    w.findings = findings;
    w.handed = handed;
    w.files_below_only = false;
    w.visited = nullptr;
    w.visited_room = 0;
    w.visited_count = 0;
    w.ansi_path[0] = '\0';
    w.shown_path[0] = '\0';
    if (findings != nullptr)
        *findings = WalkFindings{};
    FolderIdentity identity = {};
    void* folder = input.source.open(input.source.context, w.open_path, 0, &identity);
    if (folder == nullptr) {
        w.depth = -1;
        if (findings != nullptr)
            findings->folder_not_opened = true;
        return;
    }
    if (identity.known)
        note_visited(w, identity);
    if (findings != nullptr)
        findings->folders_walked = 1;
    w.depth = 0;
    w.levels[0] = WalkLevel{folder, 0, 0, 0, false, false, false};
}

bool walk_next(Walk& w, WalkItem& item) {
    while (w.depth >= 0) {
        WalkLevel& level = top(w);
        FolderEntry e;
        if (!w.input.source.next(w.input.source.context, level.folder, e)) {
            folder_done(w);
            continue;
        }
        const bool folder = (e.attributes & entry_folder) != 0;
        if (!w.input.subfolders) {
            if (hand_over(w, e, item))
                return true;
            continue;
        }
        if (is_dot_entry(e))
            continue;
        if (level.folders_pass) {
            if (folder && (e.attributes & hidden_or_system) == 0 && !is_system_folder_name(e))
                go_down(w, e);
            continue;
        }
        if (folder) {
            level.has_subfolders = true;
            continue;
        }
        if (w.depth == 0) {
            if (!w.files_below_only && hand_over(w, e, item))
                return true;
            continue;
        }
        if ((e.attributes & hidden_or_system) != 0)
            continue;
        if (!is_playable(e)) {
            if (w.findings != nullptr)
                count_format(*w.findings, e);
            continue;
        }
        if (hand_over(w, e, item))
            return true;
    }
    walk_stop(w);
    return false;
}

void walk_stop(Walk& w) {
    for (; w.depth >= 0; --w.depth) {
        if (top(w).folder != nullptr)
            w.input.source.close(w.input.source.context, top(w).folder);
    }
    std::free(w.visited);
    w.visited = nullptr;
    w.visited_room = 0;
    w.visited_count = 0;
}

void count_files_below(Walk& scratch, const WalkInput& input, WalkFindings& findings) {
    WalkInput below = input;
    below.subfolders = true;
    walk_start(scratch, below, nullptr, nullptr);
    scratch.files_below_only = true;
    std::uint32_t count = 0;
    WalkItem item;
    while (walk_next(scratch, item))
        ++count;
    findings.files_below = count;
}

// --- Matching the game's records ---------------------------------------------------

namespace {

// The entry at the cursor, on to the next chunk when one is used up; false
// at the list's end.
bool read_entry(HandedCursor& c, HandedEntry& e) {
    while (c.chunk != nullptr && c.offset >= c.chunk->used) {
        c.chunk = c.chunk->next;
        c.offset = 0;
    }
    if (c.chunk == nullptr)
        return false;
    const unsigned char* at = c.chunk->data + c.offset;
    HandedHeader header;
    std::memcpy(&header, at, sizeof header);
    e.name = reinterpret_cast<const char*>(at + sizeof header);
    e.name_length = header.name_length;
    e.long_name =
        header.long_length == 0
            ? nullptr
            : reinterpret_cast<const std::uint16_t*>(at + long_name_offset(header.name_length));
    e.long_length = header.long_length;
    e.folder = header.folder != 0;
    e.index = c.index;
    return true;
}

void step(HandedCursor& c, const HandedEntry& e) {
    c.offset += entry_size(e.name_length, e.long_length);
    ++c.index;
}

// An entry handed over that did not become a track. A folder (handed over
// with subfolders off) is no track to miss.
void note_not_a_track(const HandedEntry& e, WalkFindings& f, AnsiToUtf16 ansi) {
    if (e.folder)
        return;
    ++f.left_out[static_cast<int>(LeftOut::not_a_track)];
    NamedLeftOut* named = name_left_out(f, not_a_track_order(e.index), LeftOut::not_a_track);
    if (named == nullptr)
        return;
    std::uint16_t units[walk_path_most + 1];
    std::size_t count = ansi(e.name, e.name_length, units, walk_path_most + 1);
    std::size_t length = 0;
    if (e.long_name != nullptr) {
        // The folders as handed over, and the file by its long name.
        while (count > 0 && units[count - 1] != '\\')
            --count;
        if (append_utf8(named->path, length, sizeof named->path, units, count))
            append_utf8(named->path, length, sizeof named->path, e.long_name, e.long_length);
        return;
    }
    append_utf8(named->path, length, sizeof named->path, units, count);
}

} // namespace

HandedCursor handed_cursor(const HandedList& list) {
    HandedCursor c = {};
    c.chunk = list.first;
    return c;
}

bool match_record(HandedCursor& c, const char* name, WalkFindings& findings, AnsiToUtf16 ansi,
                  HandedEntry& entry) {
    if (c.lost)
        return false;
    HandedCursor scan = c;
    while (read_entry(scan, entry) && std::strcmp(entry.name, name) != 0)
        step(scan, entry);
    if (scan.chunk == nullptr) {
        c.lost = true;
        return false;
    }
    HandedEntry passed;
    for (; c.index < scan.index && read_entry(c, passed); step(c, passed))
        note_not_a_track(passed, findings, ansi);
    c = scan;
    step(c, entry);
    return true;
}

void match_rest(HandedCursor& c, WalkFindings& findings, AnsiToUtf16 ansi) {
    if (c.lost)
        return;
    HandedEntry e;
    for (; read_entry(c, e); step(c, e))
        note_not_a_track(e, findings, ansi);
}

void handed_free(HandedList& list) {
    while (list.first != nullptr) {
        HandedChunk* next = list.first->next;
        std::free(list.first);
        list.first = next;
    }
    list = HandedList{};
}
