// A stand-in for the Miles Sound System's mss32.dll, as far as the game's MP3
// player goes. Built as mss32.dll beside every program that links the
// stand-in, which imports these calls from it by their decorated names, as
// the game does.
//
// The stream volume: every volume _AIL_set_stream_volume@8 is given, in
// order, with its stream handle, for the test program to look at.
//
// The streams the list build opens and measures: _AIL_open_stream@12 opens
// the file and reads what a decoder reads before it plays. It skips an ID3v2
// tag at the start (its header's size, and the footer when the header says
// there is one), and parses the MPEG audio frame header that must follow
// (MPEG 1, 2 or 2.5; layer I, II or III; a bit rate and a sample rate from
// the tables, free format refused); a file with no such frame is refused.
// The length comes from the frame's Xing (or "Info") header where it counts
// the frames, less the encoder delay and padding of a LAME header behind
// it; or from a VBRI header's frame count; and otherwise from the first
// frame's bit rate over the bytes from that frame to the end of the file.
// Like the library, it reads nothing more: an ID3v1 tag at the end counts
// as audio. The stand-in's fixtures are a few hundred bytes where a real
// track holds minutes, so a length under a second is given as a second: a
// zero length would divide by zero in the game's start-up.
// _AIL_stream_ms_position@12 gives that length and the position 0;
// _AIL_close_stream@4 frees the stream. Every file opened is counted.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct VolumeCall {
    std::uint32_t stream;
    std::int32_t volume;
};
std::vector<VolumeCall> calls;

struct Stream {
    std::int32_t length_ms;
};

LONG files_opened = 0;

constexpr std::int32_t shortest_ms = 1000;

// A decoder's first read past the tag: the largest layer III frame, and more.
constexpr DWORD frame_read = 2048;

std::uint32_t big_endian(const std::uint8_t* b, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | b[i];
    return value;
}

struct FrameHeader {
    int version;         // 1, 2, or 25 for MPEG 2.5
    int layer;           // 1 to 3
    std::uint32_t kbps;  // bit rate
    std::uint32_t hertz; // sample rate
    bool mono;
};

bool parse_frame_header(const std::uint8_t* b, FrameHeader& out) {
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const int version_bits = b[1] >> 3 & 3;
    const int layer_bits = b[1] >> 1 & 3;
    const int rate_index = b[2] >> 4;
    const int hertz_index = b[2] >> 2 & 3;
    if (version_bits == 1 || layer_bits == 0 || rate_index == 0 || rate_index == 15 ||
        hertz_index == 3)
        return false;
    out.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    out.layer = 4 - layer_bits;
    static const std::uint16_t kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const std::uint32_t hertz[3] = {44100, 48000, 32000};
    out.kbps = kbps[out.version == 1 ? 0 : 1][out.layer - 1][rate_index];
    out.hertz = hertz[hertz_index] / (out.version == 1 ? 1 : out.version == 2 ? 2 : 4);
    out.mono = (b[3] >> 6) == 3;
    return true;
}

std::uint32_t samples_a_frame(const FrameHeader& h) {
    if (h.layer == 1)
        return 384;
    if (h.layer == 2 || h.version == 1)
        return 1152;
    return 576;
}

// The length of the audio whose first frame is at frame (got bytes of it
// read), audio_bytes from there to the end of the file.
std::uint64_t length_ms(const std::uint8_t* frame, std::size_t got, std::uint64_t audio_bytes,
                        const FrameHeader& h) {
    const std::size_t side_info = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const std::size_t xing = 4 + side_info;
    const std::uint64_t spf = samples_a_frame(h);
    if (h.layer == 3 && xing + 12 <= got &&
        (std::memcmp(frame + xing, "Xing", 4) == 0 || std::memcmp(frame + xing, "Info", 4) == 0)) {
        const std::uint32_t flags = big_endian(frame + xing + 4, 4);
        if (flags & 1) {
            std::uint64_t samples = big_endian(frame + xing + 8, 4) * spf;
            // The fields present, in order: frames, bytes, table, quality.
            std::size_t lame =
                xing + 8 + 4 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
            if (lame + 24 <= got && std::memcmp(frame + lame, "LAME", 4) == 0) {
                const std::uint32_t gaps = big_endian(frame + lame + 21, 3);
                const std::uint64_t trimmed = (gaps >> 12) + (gaps & 0xFFF);
                samples = samples > trimmed ? samples - trimmed : 0;
            }
            return samples * 1000 / h.hertz;
        }
    }
    constexpr std::size_t vbri = 4 + 32;
    if (vbri + 18 <= got && std::memcmp(frame + vbri, "VBRI", 4) == 0)
        return big_endian(frame + vbri + 14, 4) * spf * 1000 / h.hertz;
    return audio_bytes * 8 / h.kbps;
}

// A file as the library reads it: its size and reads at an offset.
struct Source {
    std::uint64_t size;
    // The bytes read at offset into out, at most count.
    std::size_t (*read)(const void* context, std::uint64_t offset, void* out, std::size_t count);
    const void* context;
};

// The stream's length, or a negative number when the file is refused.
std::int64_t measure(const Source& file) {
    std::uint8_t head[10] = {};
    std::uint64_t audio_start = 0;
    if (file.read(file.context, 0, head, sizeof head) == sizeof head &&
        std::memcmp(head, "ID3", 3) == 0) {
        const std::uint32_t tag = (head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 |
                                  (head[8] & 0x7F) << 7 | (head[9] & 0x7F);
        audio_start = 10 + std::uint64_t{tag} + (head[5] & 0x10 ? 10 : 0);
    }
    std::uint8_t frame[frame_read];
    const std::size_t got =
        audio_start < file.size ? file.read(file.context, audio_start, frame, sizeof frame) : 0;
    FrameHeader header;
    if (got < 4 || !parse_frame_header(frame, header))
        return -1;
    const std::uint64_t ms = length_ms(frame, got, file.size - audio_start, header);
    return ms < shortest_ms ? shortest_ms
           : ms > INT32_MAX ? INT32_MAX
                            : static_cast<std::int64_t>(ms);
}

std::size_t read_file_at(const void* context, std::uint64_t offset, void* out, std::size_t count) {
    HANDLE file = const_cast<HANDLE>(context);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(file, out, static_cast<DWORD>(count), &got, nullptr))
        return 0;
    return got;
}

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
};

std::size_t read_bytes_at(const void* context, std::uint64_t offset, void* out, std::size_t count) {
    const auto* bytes = static_cast<const Bytes*>(context);
    if (offset >= bytes->size)
        return 0;
    const std::size_t got = std::min<std::size_t>(count, bytes->size - offset);
    std::memcpy(out, bytes->data + offset, got);
    return got;
}

} // namespace

extern "C" {

// Exported by the decorated names the game imports (see mss32.def).
void __stdcall AIL_set_stream_volume(std::uint32_t stream, std::int32_t volume) {
    calls.push_back({stream, volume});
}

// The path is ANSI; it is opened through the wide call, as the C runtime's
// fopen does: under Wine that opens a relative path past MAX_PATH too.
void* __stdcall AIL_open_stream(void* /*driver*/, const char* path, std::int32_t /*memory*/) {
    if (path == nullptr)
        return nullptr;
    const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (units <= 0)
        return nullptr;
    std::vector<wchar_t> wide(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), units);
    HANDLE file = CreateFileW(wide.data(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    ++files_opened;
    LARGE_INTEGER size = {};
    const std::int64_t length =
        GetFileSizeEx(file, &size)
            ? measure({static_cast<std::uint64_t>(size.QuadPart), read_file_at, file})
            : -1;
    CloseHandle(file);
    if (length < 0)
        return nullptr;
    return new Stream{static_cast<std::int32_t>(length)};
}

void __stdcall AIL_stream_ms_position(void* stream, std::int32_t* total_ms,
                                      std::int32_t* current_ms) {
    const auto* s = static_cast<const Stream*>(stream);
    if (total_ms != nullptr)
        *total_ms = s != nullptr ? s->length_ms : 0;
    if (current_ms != nullptr)
        *current_ms = 0;
}

void __stdcall AIL_close_stream(void* stream) {
    delete static_cast<Stream*>(stream);
}

// The volumes stream was given so far, the first room of them into out;
// returns how many there were.
LONG standin_stream_volumes(std::uint32_t stream, std::int32_t* out, LONG room) {
    LONG count = 0;
    for (const VolumeCall& call : calls) {
        if (call.stream != stream)
            continue;
        if (count < room)
            out[count] = call.volume;
        ++count;
    }
    return count;
}

// Forgets every volume, keeping the room, so that a long run records without
// allocating.
void standin_clear_stream_volumes() {
    calls.clear();
}

// The files _AIL_open_stream@12 opened since the last reset, refused ones
// included.
LONG standin_stream_files_opened() {
    return files_opened;
}
void standin_reset_stream_files_opened() {
    files_opened = 0;
}

// The length _AIL_open_stream@12 gives a file of these bytes; -1 for one it
// refuses.
LONG standin_stream_length_of(const std::uint8_t* data, LONG size) {
    const Bytes bytes{data, static_cast<std::size_t>(size)};
    return static_cast<LONG>(measure({bytes.size, read_bytes_at, &bytes}));
}

} // extern "C"
