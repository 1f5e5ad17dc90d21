// A strict RFC 8259 reader for tests: the whole text is one value, UTF-8
// without a byte-order mark, with nothing the grammar does not allow (no
// trailing comma, no leading zero, no raw control character, no escape of a
// lone surrogate, no key twice). An object's members are kept with their
// values decoded, one level deep.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace strict_json {

enum class Kind { null, boolean, number, string, array, object };

// For an array or object, text is left as it was: nested values are checked and then dropped, so
// just the kind tells the caller what was there.
struct Value {
    Kind kind = Kind::null;
    std::string text; // a string decoded, a number or a literal as written
};

// A recursive descent over s_: each method begins at i_ and, when it succeeds, leaves i_ just past
// what it took. After a failure i_ may stand anywhere, since false goes straight up to read and
// nothing is tried again. The text is a view, so it must outlive the Reader, and read does not set
// i_ back, so one Reader reads one text.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    // The top value, when the text is a JSON text and nothing else.
    bool read(Value& top, std::map<std::string, Value>* members) {
        // Null is allowed: the top object's members are then checked in a local map and dropped.
        // When the top value is no object, the caller's map is not touched.
        members_ = members;
        skip_space();
        // Depth 0 marks the top value, and by it object() knows to fill the caller's map.
        if (!value(top, 0))
            return false;
        skip_space();
        // Refuses text after a complete value, such as "{} 1", and the tail of a number like "01".
        return i_ == s_.size();
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    std::map<std::string, Value>* members_ = nullptr;

    bool more() const { return i_ < s_.size(); }
    // Call it only after more(). The cast keeps bytes from 0x80 up positive, so the range checks
    // in string() and utf8() hold where char is signed.
    unsigned char peek() const { return static_cast<unsigned char>(s_[i_]); }

    void skip_space() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++i_;
    }

    bool literal(std::string_view word) {
        // substr stops at the end of the text, so a word cut short compares unequal instead of
        // being read past the end.
        if (s_.substr(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }

    bool digits() {
        const std::size_t start = i_;
        while (more() && peek() >= '0' && peek() <= '9')
            ++i_;
        return i_ > start;
    }

    bool number() {
        if (more() && peek() == '-')
            ++i_;
        if (!more())
            return false;
        // A zero stands alone before the point or exponent. For "01" this takes the 0 and succeeds
        // with the 1 left over, which the caller refuses because it expects a comma, a closing
        // bracket or the end.
        if (peek() == '0')
            ++i_;
        else if (!digits())
            return false;
        if (more() && peek() == '.') {
            ++i_;
            if (!digits())
                return false;
        }
        if (more() && (peek() == 'e' || peek() == 'E')) {
            ++i_;
            if (more() && (peek() == '+' || peek() == '-'))
                ++i_;
            if (!digits())
                return false;
        }
        return true;
    }

    // Both limits are the caller's to keep: no surrogate, nothing above 0x10FFFF. For example
    // 0x20AC goes to the three-byte branch and comes out as E2 82 AC.
    static void put_utf8(std::uint32_t c, std::string& out) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool hex4(std::uint32_t& c) {
        // i_ never passes the size, so the subtraction cannot wrap, and the four peeks below need
        // no check of their own.
        if (s_.size() - i_ < 4)
            return false;
        c = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char h = peek();
            ++i_;
            c <<= 4;
            if (h >= '0' && h <= '9')
                c |= h - '0';
            else if (h >= 'a' && h <= 'f')
                c |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                c |= h - 'A' + 10;
            else
                return false;
        }
        return true;
    }

    // One UTF-8 character of the text, well-formed and shortest.
    bool utf8(std::string& out) {
        const unsigned char b = peek();
        std::size_t more_bytes;
        std::uint32_t c;
        std::uint32_t least;
        // The gaps between these ranges are refused: 0x80 to 0xBF only continue a character, 0xC0
        // and 0xC1 could only begin an overlong form, and 0xF5 and up would pass 0x10FFFF.
        if (b >= 0xC2 && b <= 0xDF)
            more_bytes = 1, c = b & 0x1F, least = 0x80;
        else if (b >= 0xE0 && b <= 0xEF)
            more_bytes = 2, c = b & 0x0F, least = 0x800;
        else if (b >= 0xF0 && b <= 0xF4)
            more_bytes = 3, c = b & 0x07, least = 0x10000;
        else
            return false;
        // The lead byte is still at i_, so the rest must hold more than more_bytes bytes.
        if (s_.size() - i_ <= more_bytes)
            return false;
        for (std::size_t k = 1; k <= more_bytes; ++k) {
            const unsigned char t = static_cast<unsigned char>(s_[i_ + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = c << 6 | (t & 0x3F);
        }
        // Catches what the lead byte alone cannot tell: E0 80 80 decodes to 0, below the least
        // 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out.append(s_.substr(i_, more_bytes + 1));
        i_ += more_bytes + 1;
        return true;
    }

    // Appends to out without clearing it, so the caller passes an empty string. It needs i_ at the
    // opening quote.
    bool string(std::string& out) {
        ++i_; // the opening quote
        while (more()) {
            const unsigned char c = peek();
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                // utf8() moves i_ past the whole character itself, hence the continue before the
                // step below.
                if (!utf8(out))
                    return false;
                continue;
            }
            ++i_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (!more())
                return false;
            const char e = s_[i_++];
            // The two strings run in parallel: the letter at an index here stands for the
            // character at the same index in meant, so "n" at 5 gives the line feed at 5. Change
            // them together.
            static const std::string_view escapes = "\"\\/bfnrt";
            static const std::string_view meant = "\"\\/\b\f\n\r\t";
            if (const std::size_t k = escapes.find(e); k != std::string_view::npos) {
                out += meant[k];
                continue;
            }
            if (e != 'u')
                return false;
            std::uint32_t code;
            if (!hex4(code))
                return false;
            // A low surrogate is taken only right after a high one, so one met here is alone.
            if (code >= 0xDC00 && code <= 0xDFFF)
                return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                std::uint32_t low;
                if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            put_utf8(code, out);
        }
        // The text ended before the closing quote.
        return false;
    }

    bool value(Value& v, int depth) {
        // Bounds the recursion, so deeply nested input fails instead of using up the stack: a
        // value at depth 64 is read, one at 65 is not.
        if (!more() || depth > 64)
            return false;
        const std::size_t start = i_;
        const unsigned char c = peek();
        if (c == '{') {
            v.kind = Kind::object;
            return object(depth);
        }
        if (c == '[') {
            v.kind = Kind::array;
            return array(depth);
        }
        if (c == '"') {
            v.kind = Kind::string;
            return string(v.text);
        }
        bool ok;
        if (c == 't' || c == 'f') {
            v.kind = Kind::boolean;
            ok = literal(c == 't' ? "true" : "false");
        } else if (c == 'n') {
            v.kind = Kind::null;
            ok = literal("null");
        } else {
            // Any other first character lands here too; number() refuses it for want of a digit.
            v.kind = Kind::number;
            ok = number();
        }
        // Kept as written, not converted: 1.50 stays "1.50", so a test can check the exact
        // spelling.
        v.text = std::string(s_.substr(start, i_ - start));
        return ok;
    }

    bool array(int depth) {
        ++i_;
        skip_space();
        // The empty array has to be taken before the loop. Inside it a value must follow each
        // comma, which is what refuses "[1,]".
        if (more() && peek() == ']') {
            ++i_;
            return true;
        }
        for (;;) {
            Value item;
            skip_space();
            if (!value(item, depth + 1))
                return false;
            skip_space();
            if (!more())
                return false;
            if (peek() == ']') {
                ++i_;
                return true;
            }
            if (peek() != ',')
                return false;
            ++i_;
        }
    }

    bool object(int depth) {
        ++i_;
        std::map<std::string, Value> own;
        // Nested objects use a map of their own, needed just to find a key given twice.
        std::map<std::string, Value>& members = depth == 0 && members_ ? *members_ : own;
        members.clear();
        skip_space();
        if (more() && peek() == '}') {
            ++i_;
            return true;
        }
        for (;;) {
            skip_space();
            std::string key;
            if (!more() || peek() != '"' || !string(key))
                return false;
            skip_space();
            if (!more() || peek() != ':')
                return false;
            ++i_;
            skip_space();
            Value item;
            if (!value(item, depth + 1) || !members.emplace(key, item).second)
                return false;
            skip_space();
            if (!more())
                return false;
            if (peek() == '}') {
                ++i_;
                return true;
            }
            if (peek() != ',')
                return false;
            ++i_;
        }
    }
};

} // namespace strict_json
