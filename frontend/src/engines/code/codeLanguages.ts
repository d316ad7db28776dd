// Which language colours a code document: the whole file name first (files like Dockerfile),
// then its extension. Names are compared lower-cased; nothing found means plain text.
import { lastSegment } from '@/lib/paths'

export type LanguageId =
  | 'javascript-jsx' | 'typescript-jsx' | 'typescript' | 'json' | 'jsonld' | 'html' | 'xml' | 'css' | 'stylus'
  | 'python' | 'rust' | 'java' | 'yaml' | 'sql' | 'mysql' | 'postgresql' | 'sqlite' | 'mssql' | 'mariadb'
  | 'plsql' | 'hive' | 'sparksql' | 'cpp' | 'csharp' | 'scala' | 'kotlin' | 'dart' | 'toml' | 'properties'
  | 'diff' | 'dockerfile' | 'cmake' | 'go' | 'ruby' | 'shell' | 'powershell' | 'lua' | 'perl' | 'r' | 'swift'
  | 'clojure' | 'haskell' | 'elm' | 'erlang' | 'commonlisp' | 'scheme' | 'ocaml' | 'fsharp' | 'sml' | 'pascal'
  | 'd' | 'fortran' | 'verilog' | 'vhdl' | 'gas' | 'cobol' | 'crystal' | 'groovy' | 'julia' | 'coffeescript'
  | 'tex' | 'tcl' | 'gherkin' | 'protobuf' | 'solr' | 'sparql' | 'turtle' | 'ntriples' | 'mscgen' | 'webidl'
  | 'idl' | 'xquery' | 'nsis' | 'puppet' | 'vb' | 'vbscript' | 'velocity' | 'nginx' | 'rpmchanges' | 'rpmspec'
  | 'oz' | 'pig' | 'pegjs' | 'sas' | 'factor' | 'fcl' | 'forth' | 'dylan' | 'ebnf' | 'ecl' | 'eiffel' | 'haxe'
  | 'hxml' | 'http' | 'jinja2' | 'livescript' | 'mathematica' | 'mbox' | 'mirc' | 'modelica' | 'octave'
  | 'smalltalk' | 'sieve' | 'textile' | 'tiddlywiki' | 'tiki' | 'troff' | 'ttcn' | 'ttcncfg' | 'wast' | 'yacas'
  | 'z80' | 'apl' | 'asn1' | 'asciiarmor' | 'asterisk' | 'brainfuck' | 'cypher' | 'dtd'

// Whole file names (lower case) that decide the language by themselves.
export const FILE_NAME_LANGUAGES: Readonly<Record<string, LanguageId>> = {
  'cargo.lock': 'toml',
  'cmakelists.txt': 'cmake',
  dockerfile: 'dockerfile',
  containerfile: 'dockerfile',
  '.gitmodules': 'properties',
  '.gitconfig': 'properties',
  '.editorconfig': 'properties',
  '.npmrc': 'properties',
  '.babelrc': 'json',
  '.prettierrc': 'json',
  gemfile: 'ruby',
  rakefile: 'ruby',
  vagrantfile: 'ruby',
  brewfile: 'ruby',
  jenkinsfile: 'groovy',
}

// Each language with its extensions; flattened into the lookup table below.
const EXTENSION_ROWS: [LanguageId, string][] = [
  ['javascript-jsx', 'js mjs cjs jsx es6 pac'],
  ['typescript-jsx', 'ts tsx'],
  ['typescript', 'mts cts'],
  ['json', 'json jsonc json5 ndjson geojson'],
  ['jsonld', 'jsonld'],
  ['html', 'html htm xhtml vue svelte jsp jspx erb ejs hbs mustache'],
  ['xml', 'xml xsd xsl svg rss atom wsdl plist'],
  ['css', 'css scss less sass pcss'],
  ['stylus', 'styl'],
  ['python', 'py pyw pyi pyx'],
  ['rust', 'rs'],
  ['java', 'java'],
  ['yaml', 'yaml yml'],
  ['sql', 'sql'],
  ['mysql', 'mysql'],
  ['postgresql', 'pgsql postgres'],
  ['sqlite', 'sqlite'],
  ['mssql', 'mssql'],
  ['mariadb', 'mariadb'],
  ['plsql', 'oracle'],
  ['hive', 'hive'],
  ['sparksql', 'spark'],
  ['cpp', 'c h cpp hpp cc cxx hxx hh c++ h++ ino ipp tpp'],
  ['csharp', 'cs'],
  ['scala', 'scala'],
  ['kotlin', 'kotlin kt'],
  ['dart', 'dart'],
  ['toml', 'toml'],
  ['properties', 'ini cfg conf properties env config cnf inf service timer socket target mount desktop'],
  ['diff', 'diff patch'],
  ['dockerfile', 'dockerfile containerfile'],
  ['cmake', 'cmake'],
  ['go', 'go'],
  ['ruby', 'rb rake gemspec ru'],
  ['shell', 'sh bash zsh ksh'],
  ['powershell', 'bat ps1 pwsh'],
  ['lua', 'lua luau nse'],
  ['perl', 'pl pm perl'],
  ['r', 'r'],
  ['swift', 'swift'],
  ['clojure', 'clj cljs cljc edn'],
  ['haskell', 'hs lhs'],
  ['elm', 'elm'],
  ['erlang', 'erl hrl'],
  ['commonlisp', 'lisp cl lsp el'],
  ['scheme', 'scm ss'],
  ['ocaml', 'ocaml ml'],
  ['fsharp', 'fs fsharp'],
  ['sml', 'sml'],
  ['pascal', 'pas pp p lpr dpr'],
  ['d', 'd'],
  ['fortran', 'f for f77 f90 f95 f03 f08 fpp ftn'],
  ['verilog', 'v sv svh'],
  ['vhdl', 'vhd vhdl'],
  ['gas', 'asm s nasm'],
  ['cobol', 'cob cbl cobol'],
  ['crystal', 'cr'],
  ['groovy', 'groovy gradle gvy'],
  ['julia', 'julia jl'],
  ['coffeescript', 'coffeescript coffee iced'],
  ['tex', 'tex sty cls bib stex'],
  ['tcl', 'tcl tclsh'],
  ['gherkin', 'feature'],
  ['protobuf', 'proto'],
  ['solr', 'solr'],
  ['sparql', 'sparql rq'],
  ['turtle', 'ttl'],
  ['ntriples', 'nt'],
  ['mscgen', 'msc'],
  ['webidl', 'widl webidl'],
  ['idl', 'idl'],
  ['xquery', 'xq xql xquery xqy xqm'],
  ['nsis', 'nsi nsh'],
  ['puppet', 'puppet'],
  ['vb', 'vb'],
  ['vbscript', 'vbs'],
  ['velocity', 'vm'],
  ['nginx', 'nginx'],
  ['rpmchanges', 'rpm'],
  ['rpmspec', 'spec'],
  ['oz', 'oz'],
  ['pig', 'pig'],
  ['pegjs', 'pegjs peg'],
  ['sas', 'sas'],
  ['factor', 'factor'],
  ['fcl', 'fcl'],
  ['forth', 'forth frt'],
  ['dylan', 'dylan dyl'],
  ['ebnf', 'ebnf'],
  ['ecl', 'ecl'],
  ['eiffel', 'eiffel e'],
  ['haxe', 'haxe'],
  ['hxml', 'hxml'],
  ['http', 'http'],
  ['jinja2', 'jinja j2 jinja2'],
  ['livescript', 'livescript ls'],
  ['mathematica', 'mathematica mma'],
  ['mbox', 'mbox'],
  ['mirc', 'mirc mrc'],
  ['modelica', 'modelica mo'],
  ['octave', 'octave'],
  ['smalltalk', 'smalltalk st'],
  ['sieve', 'sieve siv'],
  ['textile', 'textile'],
  ['tiddlywiki', 'tiddlywiki tid'],
  ['tiki', 'tiki'],
  ['troff', 'troff roff'],
  ['ttcn', 'ttcn ttcn3'],
  ['ttcncfg', 'ttcnpp'],
  ['wast', 'wast wat'],
  ['yacas', 'yacas'],
  ['z80', 'z80'],
  ['apl', 'apl'],
  ['asn1', 'asn asn1'],
  ['asciiarmor', 'asc'],
  ['asterisk', 'asterisk'],
  ['brainfuck', 'brainfuck bf'],
  ['cypher', 'cypher cql'],
  ['dtd', 'dtd'],
]

export const EXTENSION_LANGUAGES: Readonly<Record<string, LanguageId>> = Object.fromEntries(
  EXTENSION_ROWS.flatMap(([id, exts]) => exts.split(' ').map((ext) => [ext, id])),
)

// The part after the last dot, when that dot is neither the first nor the last character.
function extensionOf(lowerName: string): string {
  const dot = lowerName.lastIndexOf('.')
  return dot <= 0 || dot === lowerName.length - 1 ? '' : lowerName.slice(dot + 1)
}

export function languageIdForPath(path: string): LanguageId | null {
  const name = lastSegment(path).toLowerCase()
  const byName = Object.hasOwn(FILE_NAME_LANGUAGES, name) ? FILE_NAME_LANGUAGES[name] : undefined
  if (byName) return byName
  const ext = extensionOf(name)
  return ext && Object.hasOwn(EXTENSION_LANGUAGES, ext) ? EXTENSION_LANGUAGES[ext] : null
}
