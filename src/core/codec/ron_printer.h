#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelt_core::codec {

// Pretty is the layout of the program's own files: one line per field,
// element and entry, each followed by a comma, CR LF line ends, four blanks
// per level. Compact is one line without blanks, for small values.
enum class RonLayout : std::uint8_t { Pretty, Compact };

// Writes RON text piece by piece; the caller says where items start, the
// printer places line breaks, indentation and commas for the layout.
class RonPrinter {
public:
    explicit RonPrinter(RonLayout layout) : layout_(layout) {}

    // Opens '(', '[' or '{'. An inline group keeps its items on one line
    // separated by ", " (the values of a tuple variant).
    void open(char bracket, bool inline_items = false);
    void close();

    // Starts the next element, field or map entry of the innermost group.
    void item();
    // A field: item(), its name, the colon.
    void field(std::string_view name);
    // Between a map key and its value.
    void colon();

    // A token written as given (an identifier, number or literal).
    void raw(std::string_view token) { out_ += token; }
    void string(std::string_view text);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void floating(double value);
    void floating(float value);
    void boolean(bool value) { out_ += value ? "true" : "false"; }

    std::string take() { return std::move(out_); }

private:
    struct Group {
        char close;
        bool inline_items;
        std::size_t count;
    };

    void newline(std::size_t level);

    RonLayout layout_;
    std::string out_;
    std::vector<Group> groups_;
    std::size_t level_ = 0;  // groups that indent: inline groups do not
};

// A text as a RON string literal: quote, backslash and control characters escaped.
std::string ron_quote(std::string_view text);
// The same escaping without the quotes, appended to `out`.
void append_ron_escaped(std::string& out, std::string_view text);

// A float in RON's number form; a whole number keeps its ".0".
std::string ron_float_text(double value);
std::string ron_float_text(float value);

}  // namespace quelt_core::codec
