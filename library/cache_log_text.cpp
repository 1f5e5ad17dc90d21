/*
 * Turns a CacheBuildLog into the log's wording and touches nothing but the caller's buffer.
 * cache_start_line picks a sentence from how the build started, with refused_why supplying the
 * reason for a refused file; cache_counts_line sums up what was reused, read and written.
 */
#include "library/cache_log_text.h"

#include "text/format.h"

namespace {

// A count with its thousands grouped by commas.
void grouped(char (&out)[16], std::uint32_t n) {
    // The lower groups are padded to three digits, so 1005 gives "1,005" and not "1,5". The
    // largest value, 4,294,967,295, takes 13 characters and fits out.
    if (n < 1000)
        format_text(out, sizeof out, "%u", static_cast<unsigned>(n));
    else if (n < 1000000)
        format_text(out, sizeof out, "%u,%03u", static_cast<unsigned>(n / 1000),
                    static_cast<unsigned>(n % 1000));
    else
        format_text(out, sizeof out, "%u,%03u,%03u", static_cast<unsigned>(n / 1000000),
                    static_cast<unsigned>(n / 1000 % 1000), static_cast<unsigned>(n % 1000));
}

// There is no default, so a compiler can warn when a new verdict has no words here.
const char* refused_why(CacheVerdict v) {
    switch (v) {
    case CacheVerdict::other_format:
        return "of another format";
    case CacheVerdict::bad_checksum:
    case CacheVerdict::damaged:
        return "cut short or damaged";
    case CacheVerdict::other_folder:
        return "of another MP3 folder";
    case CacheVerdict::not_a_cache:
    case CacheVerdict::usable:
        break;
    }
    return "no library cache";
}

} // namespace

std::size_t cache_start_line(char* out, std::size_t room, const CacheBuildLog& b) {
    switch (b.start) {
    case CacheStart::no_file:
        return format_text(out, room,
                           "Library cache: no tunebridge.cache yet: this list build "
                           "reads every track");
    case CacheStart::unreadable:
        return format_text(out, room,
                           "Library cache: tunebridge.cache cannot be read: it is "
                           "written anew");
    case CacheStart::refused:
        return format_text(out, room, "Library cache: tunebridge.cache is %s: it is written anew",
                           refused_why(b.verdict));
    case CacheStart::other_folder:
        return format_text(out, room,
                           "Library cache: the MP3 folder is another since the last "
                           "list build: the cache is written anew");
    case CacheStart::from_file:
    case CacheStart::kept:
        break;
    }
    // Needs a room of at least one byte.
    out[0] = '\0';
    return 0;
}

std::size_t cache_counts_line(char* out, std::size_t room, const CacheBuildLog& b) {
    char from[16], tracks[16], read[16];
    grouped(from, b.from_cache);
    grouped(tracks, b.tracks);
    // from_cache must not exceed tracks, or the unsigned difference wraps to a huge count.
    grouped(read, b.tracks - b.from_cache);
    char written[48];
    const char* done = b.in_background ? "being written" : "written";
    // A cache in the background has written still false, so the failure branch has to exclude it.
    // Megabytes are cut to one decimal, 1,560,000 bytes giving 1.5 MB; kilobytes are rounded up,
    // 1001 bytes giving 2 KB.
    if (!b.changed)
        format_text(written, sizeof written, "unchanged");
    else if (!b.written && !b.in_background)
        format_text(written, sizeof written, "not written: the file cannot be written");
    else if (b.size >= 1000000)
        format_text(written, sizeof written, "%s, %u.%u MB", done,
                    static_cast<unsigned>(b.size / 1000000),
                    static_cast<unsigned>(b.size / 100000 % 10));
    else
        format_text(written, sizeof written, "%s, %u KB", done,
                    static_cast<unsigned>((b.size + 999) / 1000));
    return format_text(out, room, "Library cache: %s of %s track%s from the cache, %s read; %s",
                       from, tracks, b.tracks == 1 ? "" : "s", read, written);
}
