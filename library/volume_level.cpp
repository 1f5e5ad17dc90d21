#include "library/volume_level.h"

namespace {

constexpr std::int32_t factor_limit = 10000;
// 20 log10(127 / 100) is 2.08 dB: what the normal volume can still be raised.
constexpr std::int32_t most_shown_tenths = 21;

constexpr double ln2 = 0.693147180559945309417;
constexpr double ln10 = 2.302585092994045684018;
// e^r for |r| <= ln2 / 2 to double precision: the next term is below 1e-19.
constexpr int series_terms = 14;

// Whole powers of ten as the nearest doubles: a volume times one of them is
// a tie (25 at -20 dB is 2.5) that must come out as the tie it is.
constexpr std::int32_t per_power_of_ten = 2000;
constexpr double powers_of_ten[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
constexpr std::int32_t lowest_power = -5;

} // namespace

// 10^q times e^x, with x written as k ln2 + r: the same on every C library,
// and no maths library in the module.
double decibel_factor(std::int32_t hundredths) {
    if (hundredths > factor_limit)
        hundredths = factor_limit;
    if (hundredths < -factor_limit)
        hundredths = -factor_limit;
    const std::int32_t whole =
        (hundredths + factor_limit + per_power_of_ten / 2) / per_power_of_ten -
        factor_limit / per_power_of_ten;
    const double x = (hundredths - whole * per_power_of_ten) * (ln10 / per_power_of_ten);
    const int k = static_cast<int>(x / ln2 + (x < 0 ? -0.5 : 0.5));
    const double r = x - k * ln2;
    double term = 1;
    double sum = 1;
    for (int n = 1; n <= series_terms; ++n) {
        term *= r / n;
        sum += term;
    }
    for (int i = 0; i < k; ++i)
        sum *= 2;
    for (int i = 0; i > k; --i)
        sum /= 2;
    return sum * powers_of_ten[whole - lowest_power];
}

std::int32_t levelled_volume(std::int32_t volume, double factor) {
    const double scaled = volume * factor;
    if (!(scaled > 0))
        return 0;
    if (scaled >= most_stream_volume)
        return most_stream_volume;
    return static_cast<std::int32_t>(scaled + 0.5);
}

TrackLevel track_level(const ReplayGains& gains, ReplayGainMode mode, std::int32_t preamp) {
    if (mode == ReplayGainMode::off)
        return {1.0, 0, false};
    const Gain gain = choose_gain(gains, mode);
    return applied_level(gain.found ? gain.hundredths + preamp : preamp, gain.found);
}

TrackLevel applied_level(std::int32_t applied, bool own_gain) {
    const double factor = decibel_factor(applied);
    return {factor < most_level_factor ? factor : most_level_factor, applied, own_gain};
}

GainText gain_text(const TrackLevel& level) {
    GainText text{{}, 0};
    if (!level.own_gain)
        return text;
    const bool negative = level.applied < 0;
    const std::int32_t magnitude = negative ? -level.applied : level.applied;
    // Halves away from zero, so that a value and its negation show alike.
    std::int32_t tenths = (magnitude + 5) / 10;
    if (!negative && tenths > most_shown_tenths)
        tenths = most_shown_tenths;
    char digits[12];
    std::size_t count = 0;
    for (std::int32_t rest = tenths; count < 2 || rest > 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    text.units[text.length++] = negative && tenths > 0 ? '-' : '+';
    while (count > 1)
        text.units[text.length++] = static_cast<std::uint16_t>(digits[--count]);
    text.units[text.length++] = '.';
    text.units[text.length++] = static_cast<std::uint16_t>(digits[0]);
    for (const char* c = " dB"; *c != '\0'; ++c)
        text.units[text.length++] = static_cast<std::uint16_t>(*c);
    return text;
}
