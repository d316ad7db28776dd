#pragma once
#include <expected>
#include <string>
#include <vector>

namespace tovrin::platform {

// The family name of every installed font face, as fontconfig lists them: for each face its
// English family name when it has one, else its first. One entry per face, unsorted and
// untrimmed. Fails with a text when fontconfig cannot load its configuration or list the fonts.
std::expected<std::vector<std::string>, std::string> font_face_families();

// The family names (chosen as above) of the faces that lack a character of that very name: symbol
// fonts, which draw letters as pictures or not at all. One entry per such face, unsorted and
// untrimmed; fails as above.
std::expected<std::vector<std::string>, std::string> font_faces_missing_own_name();

}  // namespace tovrin::platform
