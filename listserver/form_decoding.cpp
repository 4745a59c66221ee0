// Decoding of request bodies exactly as the lobby encodes them: "+" for a space, "%2E" a dot.
#include "form_decoding.h"

namespace voidrun::listserver {

namespace {

// The one escape the lobby writes: the dots of a host address.
constexpr std::string_view kDotEscape = "%2E";

}  // namespace

std::optional<std::string> DecodeFormComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // substr stops at the end of the text, so a cut-off "%2" compares unequal and is
            // refused. The match is case-sensitive: "%2e" is refused too.
            if (text.substr(i, kDotEscape.size()) != kDotEscape) return std::nullopt;
            out.push_back('.');
            // Skips two characters and the loop's own step the third, so "10%2E0" gives "10.0".
            i += kDotEscape.size() - 1;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::vector<FormField>> DecodeForm(std::string_view body) {
    std::vector<FormField> fields;
    size_t start = 0;
    // start may equal the size, as after the last "&" in "a=1&"; that gives an empty pair, which
    // is skipped, and the next start ends the loop. An empty body thus gives no fields rather than
    // nullopt.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            // Without "=", eq is npos and the whole pair is the name. "a=b=c" gives the value
            // "b=c".
            const std::string_view raw_name = pair.substr(0, eq);
            const std::string_view raw_value =
                eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
            auto name = DecodeFormComponent(raw_name);
            auto value = DecodeFormComponent(raw_value);
            if (!name || !value) return std::nullopt;
            fields.push_back({std::move(*name), std::move(*value)});
        }
        start = end + 1;
    }
    return fields;
}

}  // namespace voidrun::listserver
