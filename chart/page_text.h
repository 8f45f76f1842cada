#pragma once
// Text for the page: names from the command line, the INI file and the logs
// are arbitrary bytes, and reach the page only through these functions, so
// that no file name or log text can end a script or add markup.

#include <string>
#include <string_view>

// Text as HTML character data or a double-quoted attribute value: & < > "
// and ' as references; everything outside printable ASCII as a numeric
// reference to its character (bytes that are not UTF-8 as U+FFFD).
std::string HtmlText(std::string_view text);

// Text as a JSON string literal, quotes included, that is also safe inside
// a script element: < > & and every character outside printable ASCII are
// \u escapes (bytes that are not UTF-8 as U+FFFD), so "</script>" and
// "<!--" cannot appear in it.
std::string JsonString(std::string_view text);

// The shortest decimal text that reads back as the same double (the same on
// every platform); "null" for infinity and NaN, which JSON cannot hold.
std::string JsonNumber(double value);
