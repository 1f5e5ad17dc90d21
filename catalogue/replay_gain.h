// The ReplayGain values a track's file carries: ID3v2 TXXX frames, an APEv2
// tag at its end and the LAME header in its first MPEG frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/id3v2.h"
#include "settings/gain_values.h"

// A gain found in a file, in hundredths of a decibel.
struct Gain {
    bool found;
    std::int16_t hundredths;
};

// A value that is no number, lies beyond this either way, or is marked not
// set is not found.
inline constexpr std::int32_t gain_limit = 5100;

struct SourceGains {
    Gain track;
    Gain album;
};

// What each source of one file gives, in the order the gains are taken from.
struct ReplayGains {
    SourceGains id3v2; // TXXX REPLAYGAIN_TRACK_GAIN and REPLAYGAIN_ALBUM_GAIN
    SourceGains ape;   // the APEv2 items of the same names
    SourceGains lame;  // the LAME header's Radio (track) and Audiophile (album) fields
};

// The first MPEG frame is looked for within this many bytes after the ID3v2
// tag, in one read that also holds the LAME header of a frame found there.
inline constexpr std::size_t mpeg_frame_search = 4096;
inline constexpr std::size_t lame_read_size = mpeg_frame_search + 192;
// The APEv2 tag: one read of its footer (and of an ID3v1 block after it),
// then reads of at most ape_read_size bytes over at most ape_items items.
inline constexpr std::size_t ape_footer_read = 32 + 128;
inline constexpr std::size_t ape_read_size = read_window_size;
inline constexpr int ape_item_reads = 16;
inline constexpr int ape_items = 64;
// Every read reading the gains makes, at most, none longer than lame_read_size.
inline constexpr int replay_gain_reads = 1 + id3v2_extra_reads + 1 + 1 + ape_item_reads;

// Reads every source of one open file (the ID3v2 tag's frames as
// walk_id3v2 does, the LAME header, the APEv2 tag), each read within the
// file and the counts above.
void read_replay_gains(const Id3v2Source& source, ReplayGains& out);

// The gain a mode takes, field by field: in track mode the first source's
// track gain, else the first album gain; in album mode the other way round;
// off, or none found, none.
Gain choose_gain(const ReplayGains& gains, ReplayGainMode mode);
