#pragma once
// Texts that others control (paths, file contents) shown to root without reaching the terminal
// as commands: control characters, which could move the cursor, retitle the window or clear
// the screen, are shown as escapes instead.
#include <string>
#include <string_view>

namespace utils {

// text with every C0 control (newline and tab included), DEL and stray byte that is not UTF-8
// written as "\x1b", and every C1 control (U+0080 to U+009F) and bidirectional embedding,
// override or isolate (U+202A to U+202E, U+2066 to U+2069) as "\u009b", "\u202e"; a backslash
// stays as it is. Other UTF-8 passes unchanged.
std::string EscapeControls(std::string_view text);

// text with each of those controls, and each stray byte, replaced by "?": for a report line,
// where an escape would be noise.
std::string MaskControls(std::string_view text);

// Whether UTF-8 text holds a C1 control (U+0080 to U+009F), which a terminal may take as the
// start of an escape sequence.
bool HasC1Control(std::string_view text);

// text as literal HTML, in an element or an attribute: &, <, >, " and ' as entities.
std::string HtmlEscape(std::string_view text);

}  // namespace utils
