// UTF-8, the encoding of all text in memory: the one decoder and encoder.
//
// Well-formed UTF-8 decodes to its code points. Everything else is decoded
// byte by byte: a byte that does not start a well-formed sequence stands for
// itself as the code point U+DC00 + byte (U+DC80..U+DCFF), and decoding goes
// on with the next byte. Not well-formed are overlong forms (C0 80 for
// U+0000, E0 80 80), encoded surrogates (ED A0 80 .. ED BF BF), values above
// U+10FFFF, the bytes F5..FF, continuation bytes without a lead byte and
// sequences cut short. The stand-ins are lone surrogates, which well-formed
// text never decodes to: a stray byte never equals a character, only the
// same stray byte. Encoding writes a stand-in back as its byte, so decoding
// and encoding again gives the original bytes; any other surrogate, and any
// value above U+10FFFF, is encoded as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tu {

// The code point that starts at `text[i]` (i < text.size()); moves `i` past
// its sequence, or past the one byte that a stand-in stands for.
char32_t DecodeNext(std::string_view text, size_t& i);

// All code points of `text`.
std::u32string DecodeUtf8(std::string_view text);

// True when `text` is well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of `cp` to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// The UTF-8 form of `text`.
std::string EncodeUtf8(std::u32string_view text);

}  // namespace tu
