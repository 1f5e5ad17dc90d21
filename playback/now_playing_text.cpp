#include "playback/now_playing_text.h"

#include "text/format.h"
#include "text/utf.h"

namespace {

// What would break the line, or would not show, in a program that reads it.
bool is_control(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Where the line's title ends: count, or where a long one is cut.
std::size_t title_end(const std::uint16_t* units, std::size_t count) {
    std::size_t kept = 0;
    std::size_t word_end = 0; // after the last word a space follows; 0 for none
    bool in_word = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t c = units[i];
        if (c == 0)
            continue;
        const bool space = c == ' ' || is_control(c);
        if (kept == now_playing_units_most) {
            // The units within the limit end with a word: it stays.
            if (space && in_word)
                return i;
            if (word_end > 0)
                return word_end;
            // One word to the limit: cut there, but not between the halves of
            // a pair.
            std::size_t cut = i;
            while (cut > 0 && units[cut - 1] == 0)
                --cut;
            if (is_low_surrogate(c) && cut > 0 && is_high_surrogate(units[cut - 1]))
                --cut;
            return cut;
        }
        ++kept;
        if (space && in_word)
            word_end = i;
        in_word = !space;
    }
    return count;
}

} // namespace

std::size_t now_playing_line(const std::uint16_t* units, std::size_t count, char* out) {
    std::size_t length = 0;
    const std::size_t end = title_end(units, count);
    for (std::size_t i = 0; i < end;) {
        std::uint32_t c = next_utf16_code(units, end, i);
        if (c == 0)
            continue;
        if (is_control(c))
            c = ' ';
        length += put_utf8_code(c, out + length);
    }
    if (end < count) {
        for (int dot = 0; dot < 3; ++dot)
            out[length++] = '.';
    }
    out[length++] = '\r';
    out[length++] = '\n';
    return length;
}

NowPlayingFailure now_playing_failure(PathKind path, PathKind folder, bool short_write,
                                      unsigned long error, unsigned long probe_error) {
    if (path == PathKind::folder)
        return NowPlayingFailure::path_is_folder;
    if (folder == PathKind::missing)
        return NowPlayingFailure::folder_missing;
    if (folder == PathKind::file)
        return NowPlayingFailure::folder_is_file;
    if (short_write)
        return NowPlayingFailure::short_write;
    if (error == error_sharing_violation || error == error_lock_violation)
        return NowPlayingFailure::held;
    if (error == error_access_denied)
        return path == PathKind::file &&
                       (probe_error == 0 || probe_error == error_sharing_violation ||
                        probe_error == error_lock_violation)
                   ? NowPlayingFailure::held
                   : NowPlayingFailure::access_denied;
    return NowPlayingFailure::other;
}

bool may_pass(NowPlayingFailure failure) {
    return failure == NowPlayingFailure::held || failure == NowPlayingFailure::access_denied ||
           failure == NowPlayingFailure::other;
}

std::size_t describe_now_playing_failure(NowPlayingFailure failure, const char* path,
                                         const char* folder, unsigned long error, char* out,
                                         std::size_t room) {
    // In the order of the failures; the folder goes where a reason names it.
    static constexpr const char* reasons[] = {
        ": the folder %s does not exist",
        ": %s is a file, not a folder",
        ": it is a folder",
        ": another program holds the file",
        ": access is denied",
        ": the disk took only part of it (is it full?)",
    };
    static_assert(sizeof reasons / sizeof *reasons + 1 == now_playing_failure_kinds,
                  "a reason for each failure but the last");
    const std::size_t length = format_text(out, room, "Now playing: %s cannot be written", path);
    const auto which = static_cast<std::size_t>(failure);
    if (which < sizeof reasons / sizeof *reasons)
        return length + format_text(out + length, room - length, reasons[which], folder);
    return length + format_text(out + length, room - length, " (error %lu)", error);
}
