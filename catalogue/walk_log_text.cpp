/*
 * Turns the findings of a list build's walk into log lines, and words the one line for a build
 * that gave no track. The lines go out one at a time through the caller's callback, from totals to
 * details: time and folders, file formats, counts per reason, single entries, then what the
 * subfolders hold. Text is composed in a local buffer that the next line overwrites, so a callback
 * that keeps a line must copy it before it returns. The word tables are indexed by the numeric
 * value of a reason, so their order must follow that of the reasons.
 */
#include "catalogue/walk_log_text.h"

#include "text/format.h"

namespace {

// How many of each reason were left out, in the words of the README; the
// formats have lines of their own.
const char* const count_words[left_out_reasons] = {
    nullptr,
    "names with letters the game cannot use and no short name",
    "paths too long for the game (over 259 characters with the folder)",
    "folders that could not be opened",
    "files the game could not open as a track",
    "folders reached a second time (through a link or a loop)",
    "folders below 16 levels",
};

// Why one entry was left out.
const char* const reason_words[left_out_reasons] = {
    "a format the game does not play",
    "letters the game cannot use, and no short name",
    "path too long for the game",
    "the folder could not be opened",
    "the game could not open it as a track",
    "folder reached a second time",
    "folder below 16 levels",
};

// "FLAC 12, OGG 3" after the words, the most first, and the extensions not
// kept one by one as "other".
void describe_formats(const FormatCounts& counts, const char* words, WalkLine line, void* context) {
    // Holds indexes into counts.kinds, which is const and stays as it is; kind_count must not
    // exceed format_kinds_most.
    int order[format_kinds_most];
    // An insertion sort, largest count first: counts 3, 12, 5 give the order 1, 2, 0. The strict
    // comparison leaves equal counts in the order they were recorded.
    for (int i = 0; i < counts.kind_count; ++i) {
        int at = i;
        while (at > 0 && counts.kinds[order[at - 1]].count < counts.kinds[i].count) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = i;
    }
    char text[walk_line_room];
    std::size_t length = format_text(text, sizeof text, "Left out, %s: ", words);
    // Empty until a kind has been written, so neither the first kind nor a lone "other" gets a
    // comma in front.
    const char* separator = "";
    for (int i = 0; i < counts.kind_count; ++i) {
        const FormatCount& kind = counts.kinds[order[i]];
        length += format_text(text + length, sizeof text - length, "%s%s %u", separator,
                              kind.extension, static_cast<unsigned>(kind.count));
        separator = ", ";
    }
    if (counts.others > 0)
        format_text(text + length, sizeof text - length, "%sother %u", separator,
                    static_cast<unsigned>(counts.others));
    line(context, text);
}

bool any_format(const FormatCounts& counts) {
    return counts.kind_count > 0 || counts.others > 0;
}

} // namespace

void describe_walk(const WalkFindings& f, std::uint32_t build_ms, WalkLine line, void* context) {
    char text[walk_line_room];
    format_text(text, sizeof text, "List build: %u ms; folders walked: %u, the MP3 folder included",
                static_cast<unsigned>(build_ms), static_cast<unsigned>(f.folders_walked));
    line(context, text);
    // Only the audio formats are worth converting.
    if (any_format(f.audio_formats))
        describe_formats(f.audio_formats, "audio formats the game does not play", line, context);
    if (any_format(f.other_files))
        describe_formats(f.other_files, "other files (pictures, text, playlists and the like)",
                         line, context);
    // Sums only the reasons that get a count line below; the formats stay out, as their null entry
    // in count_words skips them.
    std::uint32_t named_reasons = 0;
    for (int reason = 0; reason < left_out_reasons; ++reason) {
        if (count_words[reason] == nullptr || f.left_out[reason] == 0)
            continue;
        named_reasons += f.left_out[reason];
        format_text(text, sizeof text, "Left out, %s: %u", count_words[reason],
                    static_cast<unsigned>(f.left_out[reason]));
        line(context, text);
    }
    for (int i = 0; i < f.named_count; ++i) {
        format_text(text, sizeof text, "Left out: %s (%s)", f.named[i].path,
                    reason_words[static_cast<int>(f.named[i].reason)]);
        line(context, text);
    }
    // With 12 names and 3 paths left out and 10 entries listed, this reports 5 more. The
    // comparison also keeps the unsigned subtraction from wrapping below zero.
    if (named_reasons > static_cast<std::uint32_t>(f.named_count)) {
        format_text(
            text, sizeof text, "... and %u more left out",
            static_cast<unsigned>(named_reasons - static_cast<std::uint32_t>(f.named_count)));
        line(context, text);
    }
    // Only the game's own open tells a track from a file named like one.
    if (f.files_below == 1) {
        // One file needs its own wording; a count of zero gives no line at all.
        line(context, "The folders inside the MP3 folder hold 1 file named like a track (.mp3, "
                      ".wav, .lnk): subfolders 1 plays it if the game can open it");
    } else if (f.files_below > 1) {
        format_text(text, sizeof text,
                    "The folders inside the MP3 folder hold %u files named like tracks (.mp3, "
                    ".wav, .lnk): subfolders 1 plays those the game can open",
                    static_cast<unsigned>(f.files_below));
        line(context, text);
    }
}

std::size_t no_tracks_line(char* out, std::size_t room, const char* folder, EmptyFolder why) {
    // In the order of EmptyFolder's values, which index it; a new value needs its text at the same
    // place.
    static const char* const causes[] = {
        "the folder does not exist",
        "it is a file, not a folder",
        "the folder could not be opened",
        "it holds no file the game could play",
    };
    return format_text(out, room, "The MP3 player has no tracks: none found in %s (%s)", folder,
                       causes[static_cast<int>(why)]);
}
