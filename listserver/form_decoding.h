// Decoding of application/x-www-form-urlencoded request bodies.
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

// Decodes one component: "+" is a space and "%XY" (hex, either case) the byte 0xXY; every other
// byte stands for itself. nullopt when a "%" is not followed by two hex digits.
std::optional<std::string> DecodeFormComponent(std::string_view text);

// Splits a body at "&" into fields and each field at its first "=" into name and value, both
// decoded. A field without "=" has an empty value; empty fields ("a=1&&b=2") are skipped.
// nullopt when any component is malformed.
std::optional<std::vector<FormField>> DecodeForm(std::string_view body);

}  // namespace voidrun::listserver
