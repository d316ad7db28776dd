// Results and arguments of the host commands, as they cross the bridge. Paths and names are in
// the host's bridge form: a name that is not valid UTF-8 carries each byte of it as U+FFFD and
// two hex digits (shown with `displayName`); the page passes them back unchanged.

export interface ReadFileResult {
  path: string
  content: string
  encoding: string
  hadBom: boolean
  isUtf8: boolean
  hadDecodeErrors: boolean
  size: number
  mtimeMs: number
  // The host's hash of the file's bytes: coarse clocks can keep a changed file's time.
  hash?: string
}

export interface WriteResult {
  path: string
  size: number
  mtimeMs: number
  hash?: string
}

// What the page last read or wrote of a file; a save in place is written only while the file
// is still that (else the host answers CONFLICT and writes nothing).
export interface ExpectedFile {
  size: number
  mtimeMs: number
  hash?: string
}

export interface FileMeta {
  path: string
  size: number
  mtimeMs: number
  isDir: boolean
  isReadonly: boolean
}

export type PreviewKind = 'pdf' | 'docx' | 'xlsx' | 'image'

export type EntryKind = 'dir' | 'file'

// One entry of a workspace listing. Files carry null children and their size and time;
// folders carry their children (empty at the depth limit) and null size and time. In the
// single-node answers of create, rename and move, folders have [] and a time too.
export interface TreeNode {
  name: string
  path: string
  kind: EntryKind
  children: TreeNode[] | null
  size: number | null
  mtimeMs: number | null
}

// A folder or file of a listing.
export interface BrowseEntry {
  name: string
  path: string
  hidden: boolean
}

// A place of the picker's side column: a well-known folder or a volume root.
export type PlaceKind = 'home' | 'documents' | 'desktop' | 'downloads' | 'root'
export interface BrowsePlace extends BrowseEntry {
  kind: PlaceKind
}

export interface BrowseResult {
  path: string
  parent: string | null
  dirs: BrowseEntry[]
  files: BrowseEntry[]
  selected: string | null
  places: BrowsePlace[]
  roots: BrowsePlace[]
  truncated: boolean
}

export interface SearchQuery {
  root: string
  query: string
  caseSensitive: boolean
  isRegex: boolean
  includeGlob?: string | null
  maxResults?: number | null
}

export interface SearchHit {
  path: string
  relPath: string
  line: number
  column: number
  lineText: string
  matchStart: number
  matchEnd: number
}

export interface SavedImage {
  absPath: string
  relPath: string
  fileName: string
}

export interface UpdateInfo {
  latest: string
  url: string
  downloadUrl: string | null
}

export interface UpdateProgress {
  downloaded: number
  total: number
}

export interface RendererErrorReport {
  level: string
  message: string
  stack?: string | null
  context?: string | null
  // ISO-8601 UTC time of the error; now when absent.
  ts?: string
}
