// The game's text renderer as far as a title goes: which glyph each UTF-16
// unit draws as, and its "~" tokens.
#include "standin/standin.h"

namespace standin {
namespace {

constexpr char16_t first_cell = 0x20;
constexpr char16_t last_cell = 0xDF; // the width table ends here
constexpr char16_t first_accented = 128;

// The game's own cells for accented letters, from code 128 on, as UTF-8.
constexpr const char* accented[] = {
    "À", "Á", "Â", "Ä", "Æ", "Ç", "È", "É", "Ê", "Ë", "Ì", "Í", "Î", "Ï", "Ò", "Ó", "Ô",
    "Ö", "Ù", "Ú", "Û", "Ü", "ß", "à", "á", "â", "ä", "æ", "ç", "è", "é", "ê", "ë", "ì",
    "í", "î", "ï", "ò", "ó", "ô", "ö", "ù", "ú", "û", "ü", "Ñ", "ñ", "¿", "¡", "´",
};
constexpr char16_t accented_end = first_accented + sizeof accented / sizeof *accented;
static_assert(accented_end == 178);

constexpr char16_t underscore_cell = 0x5F;
constexpr char16_t last_ascii = 0x7D; // 0x7E starts a token, 0x7F has no glyph

std::string glyph(char16_t unit) {
    if (unit < first_cell || unit > last_cell)
        return outside_the_font;
    if (unit == underscore_cell)
        return "º";
    if (unit <= last_ascii)
        return std::string(1, static_cast<char>(unit));
    if (unit >= first_accented && unit < accented_end)
        return accented[unit - first_accented];
    return no_glyph;
}

// Draws units[0, count); ends_in_zero tells whether a zero unit follows
// them, else scanning past count is a read past the end.
DrawnTitle draw_units(const char16_t* units, std::size_t count, bool ends_in_zero) {
    DrawnTitle drawn{"", false};
    std::size_t i = 0;
    while (i < count && units[i] != 0) {
        if (units[i] != u'~') {
            drawn.text += glyph(units[i++]);
            continue;
        }
        // The unit after the "~" names the token; it runs to the next "~",
        // which the renderer looks for without regard to the zero unit.
        std::size_t close = i + 1;
        while (close < count && units[close] != u'~' && units[close] != 0)
            ++close;
        if (close == count || units[close] == 0) {
            drawn.read_past_end = true;
            return drawn;
        }
        const char16_t name = units[i + 1];
        if (name == u'n' || name == u'N')
            drawn.text += '\n';
        i = close + 1;
    }
    drawn.read_past_end = i == count && !ends_in_zero;
    return drawn;
}

} // namespace

DrawnTitle draw(const std::u16string& units) {
    return draw_units(units.data(), units.size(), true);
}

DrawnTitle drawn_title() {
    return draw_units(&host::at<const char16_t>(host::title_buffer),
                      host::title_buffer_size / sizeof(char16_t), false);
}

} // namespace standin
