/*
 * Builds a title from a tag's fields or from the file name, in narrow or UTF-16 units with the
 * same code. compose_title chooses the texts and hands them in order to a writer that cuts at the
 * buffer's end and adds the closing zero. The spans passed around only point into the caller's
 * memory, so trimming shortens a length and copies nothing.
 */
#include "playback/title.h"

#include <cstring>

#include "catalogue/id3v2.h"
#include "text/ascii.h"

namespace {

template <typename Unit>
TextSpan<Unit> trim_end(TextSpan<Unit> text) {
    return {text.units, blank_trimmed_length(text.units, text.length)};
}

// Keeps length_ at most room_ - 1, so the closing zero has a place. room must be at least 1, or
// the subtraction in append wraps around.
template <typename Unit>
class TitleWriter {
public:
    TitleWriter(Unit* out, std::size_t room) : out_(out), room_(room) {}

    void append(TextSpan<Unit> text) {
        const std::size_t free = room_ - 1 - length_;
        const std::size_t count = text.length < free ? text.length : free;
        std::memcpy(out_ + length_, text.units, count * sizeof(Unit));
        length_ += count;
    }
    void append_separator() {
        // Spelled unit by unit because a string literal would have one fixed width, and Unit may
        // be either.
        static const Unit separator[] = {' ', '-', ' '};
        append({separator, 3});
    }
    std::size_t finish() {
        out_[length_] = 0;
        return length_;
    }

private:
    Unit* out_;
    std::size_t room_;
    std::size_t length_ = 0;
};

} // namespace

template <typename Unit>
std::size_t compose_title(Unit* out, std::size_t room, const TitleParts<Unit>& parts, bool tidy) {
    TitleWriter<Unit> writer(out, room);
    if (!tidy) {
        if (parts.tagged) {
            writer.append(parts.artist);
            writer.append_separator();
            writer.append(parts.title);
        } else {
            writer.append(parts.file_name);
        }
        return writer.finish();
    }
    // An untagged track gets empty fields here, so the steps below treat it like a tag with blank
    // ones and end at the file name.
    const TextSpan<Unit> artist = parts.tagged ? trim_end(parts.artist) : TextSpan<Unit>{nullptr, 0};
    const TextSpan<Unit> title = parts.tagged ? trim_end(parts.title) : TextSpan<Unit>{nullptr, 0};
    if (artist.length > 0) {
        writer.append(artist);
        writer.append_separator();
    }
    writer.append(title.length > 0 ? title : without_mp3_extension(parts.file_name));
    return writer.finish();
}

template <typename Unit>
TextSpan<Unit> without_mp3_extension(TextSpan<Unit> name) {
    static const char extension[] = ".mp3";
    // sizeof counts the literal's zero, so 5 - 1 = 4 units go: "song.MP3" shrinks from 8 to 4.
    if (ends_folded(name.units, name.length, extension))
        name.length -= sizeof extension - 1;
    return name;
}

// The template bodies are in this source file, so other files can link only the unit types
// instantiated here.
template TextSpan<char> without_mp3_extension<char>(TextSpan<char>);
template TextSpan<std::uint16_t> without_mp3_extension<std::uint16_t>(TextSpan<std::uint16_t>);

template std::size_t compose_title<char>(char*, std::size_t, const TitleParts<char>&, bool);
template std::size_t compose_title<std::uint16_t>(std::uint16_t*, std::size_t,
                                                  const TitleParts<std::uint16_t>&, bool);

TextSpan<char> track_display_name(const char* file_name, std::size_t name_room,
                                  const char* shortcut_target, std::size_t target_room) {
    if (shortcut_target == nullptr)
        return {file_name, strnlen(file_name, name_room)};
    const std::size_t length = strnlen(shortcut_target, target_room);
    // Walks back to just after the last separator: for "D:\m\a.mp3", 10 long, start stops at 5 and
    // "a.mp3" remains. With no separator the whole target is the name.
    std::size_t start = length;
    while (start > 0 && shortcut_target[start - 1] != '\\' && shortcut_target[start - 1] != '/')
        --start;
    return {shortcut_target + start, length - start};
}
