#pragma once
#include <expected>
#include <string>
#include <vector>

namespace tovrin::platform {

// The family name of every installed font face, as fontconfig lists them: for each face its
// English family name when it has one, else its first. One entry per face, unsorted and
// untrimmed. Fails with a text when fontconfig cannot load its configuration or list the fonts.
std::expected<std::vector<std::string>, std::string> font_face_families();

}  // namespace tovrin::platform
