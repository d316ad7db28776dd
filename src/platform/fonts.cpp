#include "platform/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>
#include <string_view>

namespace tovrin::platform {
namespace {

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

bool is_english(std::string_view lang) { return lang == "en" || lang.starts_with("en-") || lang.starts_with("en_"); }

// The family at the index whose language is English, else the first; none when the face has no family.
const FcChar8* family_of(FcPattern* face) {
  FcChar8* first = nullptr;
  if (FcPatternGetString(face, FC_FAMILY, 0, &first) != FcResultMatch) return nullptr;
  for (int i = 0;; ++i) {
    FcChar8* lang = nullptr;
    if (FcPatternGetString(face, FC_FAMILYLANG, i, &lang) != FcResultMatch) break;
    if (!is_english(reinterpret_cast<const char*>(lang))) continue;
    FcChar8* name = nullptr;
    if (FcPatternGetString(face, FC_FAMILY, i, &name) == FcResultMatch) return name;
    break;
  }
  return first;
}

// Whether the face's character set holds every character of `name` other than white space.
bool draws_own_name(FcPattern* face, const FcChar8* name) {
  FcCharSet* chars = nullptr;
  if (FcPatternGetCharSet(face, FC_CHARSET, 0, &chars) != FcResultMatch) return true;
  int left = static_cast<int>(std::char_traits<char>::length(reinterpret_cast<const char*>(name)));
  while (left > 0) {
    FcChar32 c = 0;
    int used = FcUtf8ToUcs4(name, &c, left);
    if (used <= 0) return true;
    if (c != ' ' && c != 0x3000 && c != 0xa0 && !FcCharSetHasChar(chars, c)) return false;
    name += used;
    left -= used;
  }
  return true;
}

// Every installed face with the fields asked for, through a configuration of our own per call:
// it honours FONTCONFIG_FILE and sees fonts installed since the last call (the page asks once
// per load).
template <typename Use>
std::expected<std::vector<std::string>, std::string> each_face(FcObjectSet* fields, Use use) {
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> owned(fields);
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return std::unexpected(std::string("fontconfig: the font configuration could not be loaded"));
  std::unique_ptr<FcPattern, PatternDeleter> all(FcPatternCreate());
  if (!all || !owned) return std::unexpected(std::string("fontconfig: out of memory"));
  std::unique_ptr<FcFontSet, FontSetDeleter> faces(FcFontList(config.get(), all.get(), owned.get()));
  if (!faces) return std::unexpected(std::string("fontconfig: the font list could not be read"));
  std::vector<std::string> names;
  for (int i = 0; i < faces->nfont; ++i) use(faces->fonts[i], names);
  return names;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> font_face_families() {
  return each_face(FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr), [](FcPattern* face, std::vector<std::string>& names) {
    if (const FcChar8* name = family_of(face)) names.emplace_back(reinterpret_cast<const char*>(name));
  });
}

std::expected<std::vector<std::string>, std::string> font_faces_missing_own_name() {
  return each_face(FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_CHARSET, nullptr), [](FcPattern* face, std::vector<std::string>& names) {
    const FcChar8* name = family_of(face);
    if (name && !draws_own_name(face, name)) names.emplace_back(reinterpret_cast<const char*>(name));
  });
}

}  // namespace tovrin::platform
