// Every entry of the host's command table with the argument object the page sends it and the
// value it answers: the page's wrappers call the host through this list (native/commands.ts, the
// window operations in shell/), the page tests' fake host answers by it, and a host test holds
// its names to the host's table (one `name: Command<…>` line an entry).
import type {
  BrowseResult,
  EntryKind,
  ExpectedFile,
  FileMeta,
  PreviewKind,
  ReadFileResult,
  SavedImage,
  SearchQuery,
  TreeNode,
  UpdateInfo,
  WriteResult,
} from './hostTypes'

interface Command<Args, Answer> {
  args: Args
  answer: Answer
}

type NoArgs = Record<string, never>
// Bytes go as a Uint8Array, which the bridge sends beside the request as Base64.
type Bytes = Uint8Array

export interface HostCommands {
  // Documents and files
  read_file: Command<{ path: string }, ReadFileResult>
  write_file_atomic: Command<
    { path: string; content: string; keepBom: boolean; encoding: string | null; hadDecodeErrors: boolean; expect: ExpectedFile | null },
    WriteResult
  >
  save_text_at: Command<{ path: string; content: string }, WriteResult>
  get_file_meta: Command<{ path: string }, FileMeta>
  probe_text_file: Command<{ path: string }, boolean>
  probe_preview_kind: Command<{ path: string }, PreviewKind | null>
  list_sibling_files: Command<{ path: string }, string[]>

  // Hand-offs to the system
  open_in_system: Command<{ path: string; refuseExecutable?: true }, null>
  reveal_in_explorer: Command<{ path: string }, null>
  open_url: Command<{ url: string }, null>
  open_web_window: Command<{ url: string }, null>

  // Folders and the workspace
  browse_dirs: Command<{ path: string | null; includeFiles: boolean; allowMissing: boolean }, BrowseResult>
  take_pending_open_args: Command<NoArgs, string[]>
  default_workspace_parent: Command<NoArgs, string | null>
  list_workspace_tree: Command<{ root: string; maxDepth?: number }, TreeNode>
  create_entry: Command<{ parent: string; name: string; kind: EntryKind }, TreeNode>
  create_workspace: Command<{ parent: string; name: string }, string>
  rename_entry: Command<{ path: string; newName: string }, TreeNode>
  move_entry: Command<{ path: string; targetDir: string }, TreeNode>
  delete_entry: Command<{ path: string }, null>

  // Search: `onHit` is the shell's Channel of SearchHit the host streams the hits into.
  search_in_files: Command<{ query: SearchQuery; onHit: object }, number>
  warm_search_cache: Command<{ root: string }, number>

  // Drawn diagrams kept in the program's cache folder, by what they were drawn from.
  read_kept_diagram: Command<{ material: string }, string | null>
  keep_diagram: Command<{ material: string; svg: string }, null>

  // Settings, session, fonts, log: the settings and session records belong to their stores.
  get_settings: Command<NoArgs, unknown>
  set_settings: Command<{ settings: unknown }, null>
  list_system_fonts: Command<NoArgs, string[]>
  list_symbol_fonts: Command<NoArgs, string[]>
  get_session: Command<NoArgs, unknown>
  // Besides `snapshot`, the tabs' texts under the argument names the snapshot gives them.
  set_session: Command<{ snapshot: unknown; [text: string]: unknown }, null>
  log_renderer_error: Command<{ level: string; message: string; stack: string | null; context: string | null; ts: string }, null>

  // Updates
  check_update: Command<NoArgs, UpdateInfo>
  download_update: Command<{ downloadUrl: string }, string>
  apply_update: Command<{ installerPath: string }, null>

  // Previews, pictures and exports
  save_pasted_image: Command<{ docPath: string; data: string; ext: string }, SavedImage>
  allow_asset_dir: Command<{ dir: string }, null>
  write_preview_doc: Command<{ name: string; html: string }, string>
  delete_preview_doc: Command<{ name: string }, null>
  export_html: Command<{ html: string; path: string }, string>
  export_pdf: Command<{ html: string; path: string }, string>
  export_png: Command<{ data: Bytes; path: string }, string>
  export_long_image: Command<{ html: string; width: number; path: string }, string>
  export_docx: Command<{ data: Bytes; path: string }, string>

  // The window, the version and the system clipboard (shell/)
  app_version: Command<NoArgs, string>
  window_show: Command<NoArgs, null>
  window_minimize: Command<NoArgs, null>
  window_toggle_maximize: Command<NoArgs, null>
  window_is_maximized: Command<NoArgs, boolean>
  window_close: Command<NoArgs, null>
  window_destroy: Command<NoArgs, null>
  window_start_dragging: Command<NoArgs, null>
  window_set_close_guard: Command<{ on: boolean }, null>
  clipboard_image: Command<NoArgs, string | null>
  clipboard_write_text: Command<{ html: string; text: string }, boolean | null>
}

export type HostCommandName = keyof HostCommands
export type HostArgs<K extends HostCommandName> = HostCommands[K]['args']
export type HostAnswer<K extends HostCommandName> = HostCommands[K]['answer']
// The argument list of a call: the argument object may be left out when the command takes none.
export type HostCallArgs<K extends HostCommandName> = NoArgs extends HostArgs<K> ? [args?: HostArgs<K>] : [args: HostArgs<K>]
