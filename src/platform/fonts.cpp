#include "platform/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>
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

}  // namespace

std::expected<std::vector<std::string>, std::string> font_face_families() {
  // A configuration of our own per call: it honours FONTCONFIG_FILE and sees fonts installed
  // since the last call, and the page asks only once per load.
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return std::unexpected(std::string("fontconfig: the font configuration could not be loaded"));
  std::unique_ptr<FcPattern, PatternDeleter> all(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> fields(FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr));
  if (!all || !fields) return std::unexpected(std::string("fontconfig: out of memory"));
  std::unique_ptr<FcFontSet, FontSetDeleter> faces(FcFontList(config.get(), all.get(), fields.get()));
  if (!faces) return std::unexpected(std::string("fontconfig: the font list could not be read"));

  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(faces->nfont));
  for (int i = 0; i < faces->nfont; ++i)
    if (const FcChar8* name = family_of(faces->fonts[i])) names.emplace_back(reinterpret_cast<const char*>(name));
  return names;
}

}  // namespace tovrin::platform
