/*
 * Keeps the tables of extensions and whole names, and answers lookups in them by exact comparison.
 * A path normally goes through lower_file_name, then lower_extension, and the results go to the
 * is_ lookups, which do no case folding themselves. preview_kind stands apart: it takes the raw
 * path and does its own splitting and folding. The spans handed out view constant arrays that last
 * as long as the program.
 */
#include "services/files/file_kinds.hpp"

#include <algorithm>

#include "lib/paths/path_text.hpp"
#include "lib/text/utf8.hpp"
#include "services/text/unicode_text.hpp"

namespace tovrin {
namespace {

// An entry written "PNG" or ".png" would never match, as lookups compare whole strings. The
// extensions in kPreviewExtensions are listed here too, so a hit in this table does not mean that
// the file cannot be shown.
constexpr std::string_view kBinary[] = {
    "doc", "docx", "dot", "dotx", "docm", "xls", "xlsx", "xlsm", "xlsb", "ppt", "pptx", "pps", "ppsx",
    "pdf", "rtf", "odt", "ods", "odp", "wps", "et", "dps", "png", "jpg", "jpeg", "gif", "bmp", "ico",
    "webp", "tif", "tiff", "emf", "wmf", "heic", "psd", "ttf", "otf", "woff", "woff2", "eot", "mp3",
    "wav", "ogg", "flac", "mp4", "avi", "mov", "mkv", "wmv", "flv", "zip", "rar", "7z", "tar", "gz",
    "bz2", "xz", "iso", "exe", "msi", "dll", "so", "dylib", "class", "jar", "node", "pyc", "o", "obj",
    "lib", "wasm", "db", "sqlite", "sqlite3", "dat", "bin", "pdb", "drawio",
};

// "gitignore" here serves names such as "python.gitignore". A file called just ".gitignore" has no
// extension by lower_extension's rule and is found through kSpecialNames.
constexpr std::string_view kText[] = {
    "md", "markdown", "mdx", "qd", "txt", "text", "log", "csv", "tsv", "gitignore", "lock", "json",
    "jsonc", "json5", "ndjson", "geojson", "jsonld", "yml", "yaml", "toml", "ini", "cfg", "conf",
    "properties", "env", "config", "cnf", "inf", "service", "timer", "socket", "target", "mount",
    "desktop", "xml", "xsd", "xsl", "rss", "atom", "wsdl", "plist", "diff", "patch", "html", "htm",
    "xhtml", "svg", "vue", "svelte", "jsp", "jspx", "erb", "ejs", "hbs", "mustache", "css", "scss",
    "less", "sass", "pcss", "styl", "js", "mjs", "cjs", "jsx", "es6", "pac", "ts", "tsx", "mts", "cts",
    "py", "pyw", "pyi", "pyx", "rs", "java", "rb", "rake", "gemspec", "ru", "sh", "bash", "zsh", "ksh",
    "bat", "ps1", "pwsh", "lua", "luau", "nse", "pl", "pm", "perl", "r", "swift", "go", "sql", "mysql",
    "pgsql", "postgres", "sqlite", "mssql", "mariadb", "oracle", "hive", "spark", "c", "h", "cpp", "hpp",
    "cc", "cxx", "hxx", "hh", "c++", "h++", "ino", "ipp", "tpp", "cs", "scala", "kotlin", "kt", "dart",
    "pas", "pp", "p", "lpr", "dpr", "d", "f", "for", "f77", "f90", "f95", "f03", "f08", "fpp", "ftn",
    "v", "sv", "svh", "vhd", "vhdl", "asm", "s", "nasm", "cob", "cbl", "cobol", "cr", "groovy", "gradle",
    "gvy", "julia", "jl", "clj", "cljs", "cljc", "edn", "hs", "lhs", "elm", "erl", "hrl", "lisp", "cl",
    "lsp", "el", "scm", "ss", "ocaml", "ml", "fs", "fsharp", "sml", "coffeescript", "coffee", "iced",
    "tex", "sty", "cls", "bib", "stex", "tcl", "tclsh", "feature", "proto", "solr", "sparql", "rq",
    "ttl", "nt", "msc", "widl", "webidl", "idl", "xq", "xql", "xquery", "xqy", "xqm", "dockerfile",
    "containerfile", "cmake", "nsi", "nsh", "puppet", "vb", "vbs", "vm", "nginx", "rpm", "spec", "oz",
    "pig", "pegjs", "peg", "sas", "factor", "fcl", "forth", "frt", "dylan", "dyl", "ebnf", "ecl",
    "eiffel", "e", "haxe", "hxml", "http", "jinja", "j2", "jinja2", "livescript", "ls", "mathematica",
    "mma", "mbox", "mirc", "mrc", "modelica", "mo", "octave", "smalltalk", "st", "sieve", "siv",
    "textile", "tiddlywiki", "tid", "tiki", "troff", "roff", "ttcn", "ttcn3", "ttcnpp", "wast", "wat",
    "yacas", "z80", "apl", "asn", "asn1", "asc", "asterisk", "brainfuck", "bf", "cypher", "cql", "dtd",
};

// Compared with the whole lower-cased name, leading dot included: "LICENSE" matches once lowered,
// while "license.md" does not and counts as text through its "md" extension.
constexpr std::string_view kSpecialNames[] = {
    "makefile", "dockerfile", "license", "readme", "changelog", "authors", "copying", ".gitignore",
    ".gitattributes", ".gitmodules", ".editorconfig", ".npmrc", "gemfile", "rakefile", "jenkinsfile",
};

// sibling_kind asks this table before its own groups, so a row added here also changes which files
// count as siblings. "svg" has no row and stays a text extension only.
constexpr ExtensionKind kPreviewExtensions[] = {
    {"pdf", "pdf"},   {"docx", "docx"}, {"xlsx", "xlsx"}, {"xlsm", "xlsx"}, {"png", "image"}, {"jpg", "image"},
    {"jpeg", "image"}, {"gif", "image"}, {"bmp", "image"}, {"webp", "image"}, {"ico", "image"},
};

// A linear scan, since the tables are not sorted; the order of entries has no effect on the
// answer. An empty key, as from a name ending in ".", matches nothing.
bool contains(std::span<const std::string_view> table, std::string_view key) {
  return std::find(table.begin(), table.end(), key) != table.end();
}

}  // namespace

std::span<const std::string_view> binary_extensions() { return kBinary; }
std::span<const ExtensionKind> preview_extensions() { return kPreviewExtensions; }
std::span<const std::string_view> text_extensions() { return kText; }
std::span<const std::string_view> special_text_names() { return kSpecialNames; }

bool is_binary_extension(std::string_view lower_ext) { return contains(kBinary, lower_ext); }
bool is_text_extension(std::string_view lower_ext) { return contains(kText, lower_ext); }
bool is_special_text_name(std::string_view lower_name) { return contains(kSpecialNames, lower_name); }

// Invalid bytes are repaired before the case mapping, which works on UTF-8 text. The result can
// differ from the bytes on disk, so use it for matching and not for opening the file.
std::optional<std::string> lower_file_name(std::string_view path) {
  std::optional<std::string> name = last_name(path);
  if (!name) return std::nullopt;
  return to_lower_full(to_valid_utf8(*name));
}

// Expects a bare name: a path like "a.b/c" would give "b/c". The ".." test is needed because its
// last dot is at index 1, which would pass the check below and give an empty extension. "a.tar.gz"
// gives "gz".
std::optional<std::string> lower_extension(std::string_view lower_name) {
  if (lower_name == "..") return std::nullopt;
  std::size_t dot = lower_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(lower_name.substr(dot + 1));
}

// "docs/Report.XLSM" is cut to "Report.XLSM", folded to "xlsm" and gives "xlsx". A path ending in
// a slash leaves an empty name and gives none; ".." gives an empty extension, which no row
// matches.
std::optional<std::string> preview_kind(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  // Folding ASCII letters is enough, as the table's extensions are all ASCII.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const ExtensionKind& preview : kPreviewExtensions)
    if (ext == preview.ext) return std::string(preview.kind);
  return std::nullopt;
}

}  // namespace tovrin
