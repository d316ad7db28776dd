// A file name's category by its extension: row icons, edit-mode files and desk statistics.

export type FileCategory = 'md' | 'text' | 'code' | 'doc' | 'sheet' | 'slide' | 'pdf' | 'image' | 'media' | 'archive' | 'other'

const EXTENSIONS: Readonly<Record<Exclude<FileCategory, 'other'>, string>> = {
  md: 'md markdown mdx qd',
  text: 'txt text log csv tsv',
  code:
    'json jsonc json5 yml yaml toml lock ini cfg conf properties env xml xsd xsl html htm css scss less sass js mjs ' +
    'cjs ts tsx jsx vue svelte rs py rb go java sql sh bat ps1 service timer socket target mount desktop es6 pac mts ' +
    'cts ndjson geojson jsonld xhtml jsp jspx erb ejs hbs mustache rss atom wsdl plist pcss styl pyw pyi pyx postgres ' +
    'sqlite mssql mariadb oracle hive spark mysql pgsql c h cpp hpp cc cxx hxx hh c++ h++ ino ipp tpp cs scala kotlin ' +
    'kt dart config cnf inf diff patch dockerfile containerfile cmake rake gemspec ru bash zsh ksh pwsh lua luau nse ' +
    'pl pm perl r swift clj cljs cljc edn hs lhs elm erl hrl lisp cl lsp el scm ss ocaml ml fs fsharp sml pas pp p ' +
    'lpr dpr d f for f77 f90 f95 f03 f08 fpp ftn v sv svh vhd vhdl asm s nasm cob cbl cobol cr groovy gradle gvy ' +
    'julia jl coffeescript coffee iced tex sty cls bib stex tcl tclsh feature proto solr sparql rq ttl nt msc widl ' +
    'webidl idl xq xql xquery xqy xqm nsi nsh puppet vb vbs vm nginx rpm spec oz pig pegjs peg sas factor fcl forth ' +
    'frt dylan dyl ebnf ecl eiffel e haxe hxml http jinja j2 jinja2 livescript ls mathematica mma mbox mirc mrc ' +
    'modelica mo octave smalltalk st sieve siv textile tiddlywiki tid tiki troff roff ttcn ttcn3 ttcnpp wast wat ' +
    'yacas z80 apl asn asn1 asc asterisk brainfuck bf cypher cql dtd',
  doc: 'doc docx dot docm rtf odt wps',
  sheet: 'xls xlsx xlsm xlsb ods et',
  slide: 'ppt pptx pps ppsx odp dps',
  pdf: 'pdf',
  image: 'png jpg jpeg gif bmp webp svg ico tif tiff heic emf wmf psd',
  media: 'mp3 wav ogg flac mp4 avi mov mkv wmv flv',
  archive: 'zip rar 7z tar gz iso',
}

export const fileCategoryByExt: ReadonlyMap<string, FileCategory> = new Map(
  Object.entries(EXTENSIONS).flatMap(([category, list]) =>
    list.split(' ').map((ext) => [ext, category as FileCategory] as const),
  ),
)

// The extension is what follows the last dot of the lowercased name; a name without one, or
// whose only dot is its first or its last character, has category "other".
export function fileCategory(name: string): FileCategory {
  const lower = name.toLowerCase()
  const dot = lower.lastIndexOf('.')
  if (dot <= 0 || dot === lower.length - 1) return 'other'
  return fileCategoryByExt.get(lower.slice(dot + 1)) ?? 'other'
}
