/*
 * Turns a resume point into lines of name=value and reads such lines back. Both directions take
 * the line names from the same constants, so a renamed line changes for writer and reader
 * together, and files already written lose it. Reading checks the whole text first, its size and
 * its encoding, then goes line by line, filling the caller's point as it goes and stopping at the
 * first problem. Lines that have to be there are checked for only after the last one is read.
 */
#include "library/resume_file.h"

#include <cstring>

#include "text/format.h"
#include "text/utf.h"

namespace {

constexpr char folder_name[] = "folder";
constexpr char track_name[] = "track";
constexpr char position_name[] = "position_ms";
constexpr char volume_name[] = "volume_db";
// More decibels than any offset means; a longer number is no offset.
constexpr std::int32_t volume_most = 999;

// Plain ASCII is settled here; the first byte of 0x80 or more hands the whole text, from its
// start, to the full check.
bool is_utf8(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return is_utf8_beyond_ascii(text, length);
    }
    return true;
}

// A tab counts as one too. Bytes of 0x80 and more pass, as the encoding has been checked by then.
bool has_control_character(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// The lengths are compared first, so that a line name that merely starts with a known one does not
// match and memcmp stays within the line.
bool names(const char* line, std::size_t name_length, const char* name) {
    return std::strlen(name) == name_length && std::memcmp(line, name, name_length) == 0;
}

// Digits alone, within 32 bits.
bool read_position(const char* text, std::size_t length, std::uint32_t& out) {
    if (length == 0)
        return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Tested after each digit, so value is within 32 bits before the next multiplication and
        // the 64-bit sum cannot overflow. 4294967295 passes; 4294967296 is refused at its last
        // digit.
        if (value > UINT32_MAX)
            return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

// An optional minus and at most three digits.
bool read_volume(const char* text, std::size_t length, std::int32_t& out) {
    // For "-4" the minus is stepped over and 4 is read; a lone minus leaves no digits, which
    // read_position refuses.
    const bool minus = length > 0 && text[0] == '-';
    if (minus) {
        ++text;
        --length;
    }
    std::uint32_t value = 0;
    if (!read_position(text, length, value) || value > volume_most)
        return false;
    out = minus ? -static_cast<std::int32_t>(value) : static_cast<std::int32_t>(value);
    return true;
}

bool take_path(const char* text, std::size_t length, char (&out)[resume_path_room]) {
    // The zero needs a byte of its own, so the longest path taken is one byte shorter than the
    // array. A longer one is refused, not cut, since a cut path would name another file.
    if (length == 0 || length >= sizeof out)
        return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

} // namespace

std::size_t compose_resume_file(const ResumePoint& point, char* out, std::size_t room) {
    char position[16];
    const std::size_t position_length =
        format_text(position, sizeof position, "%u", static_cast<unsigned>(point.position_ms));
    char volume[16];
    const std::size_t volume_length =
        format_text(volume, sizeof volume, "%d", static_cast<int>(point.volume_db));
    const struct {
        const char* name;
        const char* value;
        std::size_t value_length;
    } lines[] = {{folder_name, point.folder, strnlen(point.folder, sizeof point.folder)},
                 {track_name, point.track, strnlen(point.track, sizeof point.track)},
                 {position_name, position, position_length},
                 {volume_name, volume, volume_length}};
    std::size_t length = 0;
    for (const auto& line : lines) {
        // Comparing pointers is enough: the table's entry holds the address of this very array.
        if (line.name == volume_name && !point.has_volume)
            continue;
        const std::size_t name_length = std::strlen(line.name);
        // The 3 are the equals sign, CR and LF: position_ms with 83250 needs 11 + 5 + 3 = 19
        // bytes. As each line is checked before it is written, length never passes room and the
        // subtraction cannot wrap.
        if (room - length < name_length + line.value_length + 3)
            return 0;
        std::memcpy(out + length, line.name, name_length);
        length += name_length;
        out[length++] = '=';
        std::memcpy(out + length, line.value, line.value_length);
        length += line.value_length;
        out[length++] = '\r';
        out[length++] = '\n';
    }
    return length;
}

ResumeFileProblem parse_resume_file(const char* bytes, std::size_t count, ResumePoint& point) {
    if (count > resume_file_most)
        return ResumeFileProblem::too_long;
    if (count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        count -= 3;
    }
    if (!is_utf8(bytes, count))
        return ResumeFileProblem::not_utf8;
    bool folder = false, track = false, position = false, any = false;
    // Cleared before the loop because has_volume also serves as the mark that a volume line was
    // seen; a stale true would make the first one count as repeated.
    point.has_volume = false;
    point.volume_db = 0;
    const char* const end = bytes + count;
    for (const char* line = bytes; line < end;) {
        const char* line_end = static_cast<const char*>(std::memchr(line, '\n', end - line));
        // The next line's start is fixed before the line end is moved back over a CR.
        const char* next = line_end != nullptr ? line_end + 1 : end;
        if (line_end == nullptr)
            line_end = end;
        if (line_end > line && line_end[-1] == '\r')
            --line_end;
        const std::size_t length = static_cast<std::size_t>(line_end - line);
        const char* current = line;
        // Moved on here, ahead of the continue for blank lines, which would otherwise loop on the
        // same line for ever.
        line = next;
        if (length == 0)
            continue;
        // Lines of unknown names count too, so a file of nothing else is reported as lacking its
        // folder, not as empty.
        any = true;
        if (has_control_character(current, length))
            return ResumeFileProblem::not_utf8;
        const char* equals = static_cast<const char*>(std::memchr(current, '=', length));
        if (equals == nullptr || equals == current)
            return ResumeFileProblem::not_a_line;
        const std::size_t name_length = static_cast<std::size_t>(equals - current);
        const char* value = equals + 1;
        const std::size_t value_length = length - name_length - 1;
        if (names(current, name_length, folder_name)) {
            // Tested before the value is read, so a second line never overwrites the first one's
            // path.
            if (folder)
                return ResumeFileProblem::repeated;
            folder = true;
            if (!take_path(value, value_length, point.folder))
                return ResumeFileProblem::no_folder;
        } else if (names(current, name_length, track_name)) {
            if (track)
                return ResumeFileProblem::repeated;
            track = true;
            if (!take_path(value, value_length, point.track))
                return ResumeFileProblem::no_track;
        } else if (names(current, name_length, position_name)) {
            if (position)
                return ResumeFileProblem::repeated;
            position = true;
            if (!read_position(value, value_length, point.position_ms))
                return ResumeFileProblem::bad_position;
        } else if (names(current, name_length, volume_name)) {
            if (point.has_volume)
                return ResumeFileProblem::repeated;
            point.has_volume = true;
            if (!read_volume(value, value_length, point.volume_db))
                return ResumeFileProblem::bad_volume;
        }
    }
    // With several lines missing, the first in this order is the one reported.
    if (!any)
        return ResumeFileProblem::empty;
    if (!folder)
        return ResumeFileProblem::no_folder;
    if (!track)
        return ResumeFileProblem::no_track;
    if (!position)
        return ResumeFileProblem::no_position;
    return ResumeFileProblem::none;
}

const char* describe_resume_file_problem(ResumeFileProblem problem) {
    switch (problem) {
    case ResumeFileProblem::none:
        return "names a track";
    case ResumeFileProblem::empty:
        return "is empty";
    case ResumeFileProblem::too_long:
        return "is too long to be one";
    case ResumeFileProblem::not_utf8:
        return "holds bytes that are not UTF-8 text, or a control character";
    case ResumeFileProblem::not_a_line:
        return "holds a line that is not name=value";
    case ResumeFileProblem::repeated:
        return "holds a line twice";
    case ResumeFileProblem::no_folder:
        return "names no folder";
    case ResumeFileProblem::no_track:
        return "names no track";
    case ResumeFileProblem::no_position:
        return "gives no position";
    case ResumeFileProblem::bad_position:
        return "gives a position that is no whole number of milliseconds";
    case ResumeFileProblem::bad_volume:
        return "gives a volume that is no whole number of decibels";
    }
    // Reached only by a value outside the enumeration, as each named problem returns above.
    return "cannot be read";
}
