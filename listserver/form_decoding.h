// Decoding of request bodies exactly as the lobby encodes them: "+" for a space, "%2E" a dot.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voidrun::listserver {

struct FormField {
    std::string name;
    std::string value;
};

// Decodes one component: "+" is a space and "%2E" a dot, the only escape the lobby writes; every
// other byte stands for itself. nullopt for any other "%": an escaped "+", "|" or "%" would give
// names that no lobby can send back, so nothing is read into them.
std::optional<std::string> DecodeFormComponent(std::string_view text);

// Splits a body at "&" into fields and each field at its first "=" into name and value, both
// decoded. A field without "=" has an empty value; empty fields ("a=1&&b=2") are skipped.
// nullopt when any component is malformed.
std::optional<std::vector<FormField>> DecodeForm(std::string_view body);

}  // namespace voidrun::listserver
