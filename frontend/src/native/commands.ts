// One wrapper per host command of the list (lib/hostCommands.ts, which types the arguments and
// answers); each is a single callNative call with the command's argument object. The settings and
// session records belong to their stores, which name the type.
import { Channel } from '@/shell'
import { lookupForError } from '@/i18n'
import { callNative } from './callNative'
import { IpcError, toIpcError } from './ipcError'
import type { EntryKind, ExpectedFile, RendererErrorReport, SearchHit, SearchQuery } from '../lib/hostTypes'

// Documents and files
export const readFile = (path: string) => callNative('read_file', { path })
export const writeFileAtomic = (
  path: string,
  content: string,
  keepBom: boolean,
  encoding: string | null = null,
  hadDecodeErrors = false,
  expect: ExpectedFile | null = null,
) => callNative('write_file_atomic', { path, content, keepBom, encoding, hadDecodeErrors, expect })
export const saveTextAt = (path: string, content: string) => callNative('save_text_at', { path, content })
export const getFileMeta = (path: string) => callNative('get_file_meta', { path })
export const probeTextFile = (path: string) => callNative('probe_text_file', { path })
export const probePreviewKind = (path: string) => callNative('probe_preview_kind', { path })
export const listSiblingFiles = (path: string) => callNative('list_sibling_files', { path })

// Hand-offs to the system
// `refuseExecutable`: the host refuses executables (ELF, scripts with an execute bit, .desktop
// entries) with PERMISSION_DENIED instead of handing them to the default program.
// UNSUPPORTED: no program is set for the file's type, which every caller shows as such.
export async function openInSystem(path: string, options: { refuseExecutable?: boolean } = {}): Promise<null> {
  try {
    return await callNative('open_in_system', options.refuseExecutable ? { path, refuseExecutable: true } : { path })
  } catch (e) {
    const error = toIpcError(e)
    if (error.code !== 'UNSUPPORTED') throw error
    throw new IpcError(error.code, lookupForError('dialog.error.noDefaultProgram') ?? error.message, error.rawMessage)
  }
}
export const revealInExplorer = (path: string) => callNative('reveal_in_explorer', { path })
export const openUrl = (url: string) => callNative('open_url', { url })
export const openWebWindow = (url: string) => callNative('open_web_window', { url })

// Folders and the workspace
export const browseDirs = (path: string | null = null, includeFiles = false, allowMissing = false) =>
  callNative('browse_dirs', { path, includeFiles, allowMissing })
export const takePendingOpenArgs = () => callNative('take_pending_open_args')
export const defaultWorkspaceParent = () => callNative('default_workspace_parent')
// Without `maxDepth` the host lists 12 levels; 0 counts as 1 and anything above 16 as 16.
export const listWorkspaceTree = (root: string, maxDepth?: number) =>
  callNative('list_workspace_tree', maxDepth === undefined ? { root } : { root, maxDepth })
export const createEntry = (parent: string, name: string, kind: EntryKind) =>
  callNative('create_entry', { parent, name, kind })
export const createWorkspace = (parent: string, name: string) => callNative('create_workspace', { parent, name })
export const renameEntry = (path: string, newName: string) => callNative('rename_entry', { path, newName })
export const moveEntry = (path: string, targetDir: string) => callNative('move_entry', { path, targetDir })
export const deleteEntry = (path: string) => callNative('delete_entry', { path })

// Search
export const searchInFiles = (query: SearchQuery, onHit: (hit: SearchHit) => void) =>
  callNative('search_in_files', { query, onHit: new Channel<SearchHit>(onHit) })
export const warmSearchCache = (root: string) => callNative('warm_search_cache', { root })

// Drawn diagrams
export const readKeptDiagram = (material: string) => callNative('read_kept_diagram', { material })
export const keepDiagram = (material: string, svg: string) => callNative('keep_diagram', { material, svg })

// Settings, session, fonts, log
export const getSettings = <T>() => callNative('get_settings') as Promise<T>
export const setSettings = (settings: unknown) => callNative('set_settings', { settings })
export const listSystemFonts = () => callNative('list_system_fonts')
// The families that cannot draw their own name (symbol fonts).
export const listSymbolFonts = () => callNative('list_symbol_fonts')
export const getSession = <T>() => callNative('get_session') as Promise<T | null>
// `texts` are the tabs' texts that the snapshot names by argument (see session/session.ts).
export const setSession = (snapshot: unknown, texts: Record<string, string> = {}) =>
  callNative('set_session', { ...texts, snapshot })
export const logRendererError = (report: RendererErrorReport) =>
  callNative('log_renderer_error', {
    level: report.level,
    message: report.message,
    stack: report.stack ?? null,
    context: report.context ?? null,
    ts: report.ts ?? new Date().toISOString(),
  })

// Updates
export const checkUpdate = () => callNative('check_update')
export const downloadUpdate = (downloadUrl: string) => callNative('download_update', { downloadUrl })
export const applyUpdate = (installerPath: string) => callNative('apply_update', { installerPath })

// Previews, pictures and exports
export const savePastedImage = (docPath: string, data: string, ext: string) =>
  callNative('save_pasted_image', { docPath, data, ext })
export const allowAssetDir = (dir: string) => callNative('allow_asset_dir', { dir })
export const writePreviewDoc = (name: string, html: string) => callNative('write_preview_doc', { name, html })
export const deletePreviewDoc = (name: string) => callNative('delete_preview_doc', { name })
export const exportHtml = (html: string, path: string) => callNative('export_html', { html, path })
export const exportPdf = (html: string, path: string) => callNative('export_pdf', { html, path })
// Bytes go as a Uint8Array, which the bridge sends beside the request as Base64 (the host also
// takes a JSON array of integers 0 to 255).
const asBytes = (data: ArrayLike<number>) => (data instanceof Uint8Array ? data : Uint8Array.from(data))
export const exportPng = (data: ArrayLike<number>, path: string) =>
  callNative('export_png', { data: asBytes(data), path })
export const exportLongImage = (html: string, width: number, path: string) =>
  callNative('export_long_image', { html, width, path })
export const exportDocx = (data: ArrayLike<number>, path: string) =>
  callNative('export_docx', { data: asBytes(data), path })
