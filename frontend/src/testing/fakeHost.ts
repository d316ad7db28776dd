// A small stand-in for the host in page tests: files by path, answered through the real bridge
// envelope, so the native-call wrapper maps errors as it does in the application. It answers the
// commands of the host's list (lib/hostCommands.ts), each typed by it.
import { vi } from 'vitest'
import { installFakeBridge, isWindowOperation, type SentRequest } from './testBridge'
import { DEFAULT_SETTINGS } from '@/lib/appSettings'
import type { HostAnswer, HostArgs, HostCommandName } from '@/lib/hostCommands'
import type { ExpectedFile, PreviewKind, SearchHit, TreeNode } from '@/lib/hostTypes'
import HOST_RULES from './hostRules.json'

export interface FakeFile {
  content?: string
  // The bytes the local-file endpoint serves (see serveAssets); pictures stored by the host land here.
  bytes?: Uint8Array
  // The size get_file_meta reports, when it is not the length of the content or bytes.
  size?: number
  // Not a text file; the host decides preview kinds by extension.
  binary?: boolean
  executable?: boolean
  encoding?: string
  mtimeMs?: number
  // Writes of this file fail with this error.
  writeError?: { code: string; message: string }
}

// One `search_in_files` call held open: the test feeds its hits and then answers or fails it.
export interface FakeSearch {
  query: Record<string, unknown>
  send(hit: SearchHit): void
  answer(count: number): void
  fail(code: string, message: string): void
}

export interface FakeHost {
  files: Map<string, FakeFile>
  // Folders of workspace listings besides the folders of `files`.
  dirs: Set<string>
  // Paths that `delete_entry` moved to the trash.
  trashed: string[]
  // The next call of a command fails with this error.
  failNext: Map<string, { code: string; message: string }>
  queued: string[]
  // The stored session snapshot (session.json); null when there is none.
  session: unknown
  sent: SentRequest[]
  // The search calls in the order made.
  searches: FakeSearch[]
  // Kept diagram drawings by their material (the host's cache folder).
  diagrams: Map<string, string>
  calls(cmd: string): Array<Record<string, unknown>>
  // Resolves a pending `read_file` of `path` only when the returned release is called.
  holdRead(path: string): () => void
}

// The host's tables the fake answers by (a host test holds them to the host's own).
const PREVIEW_BY_EXT: Record<string, PreviewKind> = HOST_RULES.previewExtensions as Record<string, PreviewKind>
const SIBLING_GROUPS: Record<string, string> = HOST_RULES.siblingGroups
const PASTED_IMAGE_EXTENSIONS: string[] = HOST_RULES.pastedImageExtensions

interface Failed {
  ok: false
  error: { code: string; message: string } | string
}
type Reply<K extends HostCommandName> = { ok: true; value: HostAnswer<K> } | Failed
// One command's answer from the request's arguments, its `path` and the file there.
type Handler<K extends HostCommandName> = (args: HostArgs<K>, path: string, file: FakeFile | undefined) => Reply<K> | Promise<Reply<K>>
type Handlers = { [K in HostCommandName]?: Handler<K> }

const fail = (code: string, message: string): Failed => ({ ok: false, error: { code, message } })
const ok = <T>(value: T) => ({ ok: true as const, value })
const notFound = (path: string) => fail('NOT_FOUND', `path not found: ${path}`)
const nameTaken = (target: string) => fail('CONFLICT', `已存在同名文件或目录: ${target}`)

// A stand-in for the host's content hash.
function fakeHash(text: string): string {
  let h = 2166136261
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0
  return `${text.length}:${h.toString(16)}`
}

// The host's comparison of a file with what the page expects of it: the size, then the content
// whatever the time (without a hash, the time). saveConflictCases.json holds both to the same cases.
function stillAsSeen(file: FakeFile, expect: ExpectedFile): boolean {
  const content = file.content ?? ''
  if (content.length !== expect.size) return false
  if (expect.hash === undefined) return (file.mtimeMs ?? 0) === expect.mtimeMs
  return fakeHash(content) === expect.hash
}

// The commands the fake answers, by the host's list; any other answers as an unknown command.
function handlersOf(host: FakeHost, held: Map<string, Promise<void>>): Handlers {
  let imageCount = 0
  // write_file_atomic and save_text_at: the text at the path, in the host's answer.
  const write = (cmd: 'write_file_atomic' | 'save_text_at', args: { content: string; expect?: ExpectedFile | null }, path: string, file: FakeFile | undefined) => {
    const target = file ?? {}
    if (target.writeError) return fail(target.writeError.code, target.writeError.message)
    if (cmd === 'write_file_atomic' && !file) return notFound(path)
    if (cmd === 'write_file_atomic' && args.expect && !stillAsSeen(target, args.expect))
      return fail('CONFLICT', `name conflict: 文件已被其他程序修改，未保存: ${path}`)
    const written = { ...target, content: String(args.content), mtimeMs: (target.mtimeMs ?? 0) + 1000 }
    if (cmd === 'save_text_at') written.encoding = 'utf-8'
    host.files.set(path, written)
    return ok({ path, size: written.content.length, mtimeMs: written.mtimeMs, hash: fakeHash(written.content) })
  }
  // The exports write what they are given at the chosen path and answer it.
  const exportText = (args: { html: string }, path: string) => {
    host.files.set(path, { content: String(args.html) })
    return ok(path)
  }
  const exportBytes = (args: { data: Uint8Array }, path: string) => {
    host.files.set(path, { binary: true, bytes: args.data })
    return ok(path)
  }
  const rename = (target: string, path: string, file: FakeFile | undefined) => {
    if (!file && !isDir(host, path)) return notFound(path)
    if (host.files.has(target) || isDir(host, target)) return nameTaken(target)
    moveKeys(host, path, target)
    return ok(nodeOf(host, target))
  }
  return {
    probe_text_file: (_, path, file) => (file ? ok(!file.binary) : notFound(path)),
    probe_preview_kind: (_, path) => ok(PREVIEW_BY_EXT[path.toLowerCase().split('.').pop() ?? ''] ?? null),
    read_file: async (_, path) => {
      await held.get(path)
      const file = host.files.get(path)
      if (!file || file.binary) return notFound(path)
      return ok({
        path,
        content: file.content ?? '',
        encoding: file.encoding ?? 'utf-8',
        hadBom: false,
        isUtf8: (file.encoding ?? 'utf-8') === 'utf-8',
        hadDecodeErrors: false,
        size: (file.content ?? '').length,
        mtimeMs: file.mtimeMs ?? 0,
        hash: fakeHash(file.content ?? ''),
      })
    },
    // The files of the folder with the same sibling group, in name order.
    list_sibling_files: (_, path) => {
      const folder = path.slice(0, path.lastIndexOf('/'))
      const kind = siblingGroup(path)
      if (!kind) return ok([])
      return ok([...host.files.keys()].filter((p) => p.slice(0, p.lastIndexOf('/')) === folder && siblingGroup(p) === kind).sort())
    },
    save_pasted_image: (args) => {
      const docPath = String(args.docPath)
      const ext = String(args.ext).replace(/^\.+/, '').toLowerCase()
      if (!PASTED_IMAGE_EXTENSIONS.includes(ext)) return fail('UNSUPPORTED', `unsupported: 不支持的图片格式: ${ext}`)
      const fileName = `img-${String(++imageCount).padStart(32, '0')}.${ext}`
      const absPath = `${docPath.slice(0, docPath.lastIndexOf('/'))}/assets/${fileName}`
      host.files.set(absPath, { binary: true, bytes: Uint8Array.from(atob(String(args.data)), (c) => c.charCodeAt(0)) })
      return ok({ absPath, relPath: `./assets/${fileName}`, fileName })
    },
    get_file_meta: (_, path, file) =>
      file
        ? ok({ path, size: file.size ?? file.bytes?.length ?? (file.content ?? '').length, mtimeMs: file.mtimeMs ?? 0, isDir: false, isReadonly: false })
        : notFound(path),
    // Lists the files directly in the folder; a file path lists its folder with it selected.
    browse_dirs: (args, path, file) => {
      const folder = file ? path.slice(0, path.lastIndexOf('/')) : path
      const entries = [...host.files.keys()].filter((p) => p.slice(0, p.lastIndexOf('/')) === folder).sort()
      const entry = (p: string) => ({ name: p.slice(p.lastIndexOf('/') + 1), path: p, hidden: false })
      return ok({
        path: folder,
        parent: folder.slice(0, folder.lastIndexOf('/')) || '/',
        dirs: [],
        files: args.includeFiles ? entries.map(entry) : [],
        selected: file ? path : null,
        places: [],
        roots: [{ name: '/', path: '/', kind: 'root', hidden: false }],
        truncated: false,
      })
    },
    write_file_atomic: (args, path, file) => write('write_file_atomic', args, path, file),
    save_text_at: (args, path, file) => write('save_text_at', args, path, file),
    open_in_system: (args, path, file) => {
      if (!file) return notFound(path)
      if (file.executable && args.refuseExecutable === true)
        return fail('PERMISSION_DENIED', `permission denied: refusing to run an executable: ${path}`)
      return ok(null)
    },
    allow_asset_dir: () => ok(null),
    take_pending_open_args: () => {
      const queued = host.queued
      host.queued = []
      return ok(queued)
    },
    get_settings: () => ok({ ...DEFAULT_SETTINGS }),
    set_settings: () => ok(null),
    list_workspace_tree: (args) => {
      const root = String(args.root)
      if (!isDir(host, root)) return fail('NOT_FOUND', `目录不存在: ${root}`)
      return ok(listTree(host, root))
    },
    search_in_files: (args) => {
      const channel = (args.onHit as { __tvChannel: number }).__tvChannel
      let settle: (reply: Reply<'search_in_files'>) => void = () => {}
      const reply = new Promise<Reply<'search_in_files'>>((r) => (settle = r))
      host.searches.push({
        query: args.query as unknown as Record<string, unknown>,
        send: (hit) => window.__tvShell!.channel(channel, hit),
        answer: (count) => settle(ok(count)),
        fail: (code, message) => settle(fail(code, message)),
      })
      return reply
    },
    create_entry: (args) => {
      const target = `${String(args.parent)}/${String(args.name)}`
      if (host.files.has(target) || isDir(host, target)) return nameTaken(target)
      if (args.kind === 'dir') host.dirs.add(target)
      else host.files.set(target, { content: '' })
      return ok(nodeOf(host, target))
    },
    create_workspace: (args) => {
      const target = `${String(args.parent)}/${String(args.name)}`
      if (host.files.has(target) || isDir(host, target)) return nameTaken(target)
      host.dirs.add(target)
      return ok(target)
    },
    rename_entry: (args, path, file) => rename(path.slice(0, path.lastIndexOf('/') + 1) + String(args.newName), path, file),
    move_entry: (args, path, file) => rename(`${String(args.targetDir)}/${path.slice(path.lastIndexOf('/') + 1)}`, path, file),
    delete_entry: (_, path, file) => {
      if (!file && !isDir(host, path)) return notFound(path)
      moveKeys(host, path, null)
      host.trashed.push(path)
      return ok(null)
    },
    reveal_in_explorer: (_, path, file) => (file || isDir(host, path) ? ok(null) : notFound(path)),
    warm_search_cache: () => ok(0),
    read_kept_diagram: (args) => ok(host.diagrams.get(args.material) ?? null),
    keep_diagram: (args) => {
      host.diagrams.set(args.material, args.svg)
      return ok(null)
    },
    default_workspace_parent: () => ok('/home/u/Documents'),
    export_html: exportText,
    export_pdf: exportText,
    export_long_image: exportText,
    export_png: exportBytes,
    export_docx: exportBytes,
    write_preview_doc: (args) => ok(`/cfg/preview/${String(args.name)}.html`),
    delete_preview_doc: () => ok(null),
    open_url: () => ok(null),
    get_session: () => ok(host.session),
    set_session: (args) => {
      host.session = withTabTexts(args.snapshot ?? null, args)
      return ok(null)
    },
  }
}

export function installFakeHost(files: Record<string, FakeFile> = {}): FakeHost {
  const held = new Map<string, Promise<void>>()
  const host: FakeHost = {
    files: new Map(Object.entries(files)),
    dirs: new Set(),
    trashed: [],
    failNext: new Map(),
    queued: [],
    session: null,
    sent: [],
    searches: [],
    diagrams: new Map(),
    calls: (cmd) => host.sent.filter((r) => r.cmd === cmd).map((r) => r.args),
    holdRead(path) {
      let release = () => {}
      held.set(path, new Promise<void>((resolve) => (release = resolve)))
      return () => release()
    },
  }
  const handlers = handlersOf(host, held)
  host.sent = installFakeBridge(async ({ cmd, args }) => {
    // Window operations succeed; the window is never maximised.
    if (isWindowOperation(cmd)) return ok(cmd === 'window_is_maximized' ? false : null)
    const planned = host.failNext.get(cmd)
    if (planned) {
      host.failNext.delete(cmd)
      return fail(planned.code, planned.message)
    }
    const handler = handlers[cmd as HostCommandName] as Handler<HostCommandName> | undefined
    if (!handler) return { ok: false as const, error: `Command ${cmd} not found` }
    const path = String(args.path ?? '')
    return handler(args as HostArgs<HostCommandName>, path, host.files.get(path))
  })
  return host
}

// What the host does with a snapshot whose tabs name their texts by argument: each text back in
// its tab as `content` / `savedContent`.
function withTabTexts(snapshot: unknown, args: Record<string, unknown>): unknown {
  const tabs = (snapshot as { tabs?: unknown } | null)?.tabs
  if (!Array.isArray(tabs)) return snapshot
  for (const tab of tabs as Record<string, unknown>[]) {
    for (const [ref, field] of [['contentArg', 'content'], ['savedContentArg', 'savedContent']] as const) {
      if (!(ref in tab)) continue
      const text = args[String(tab[ref])]
      if (typeof text !== 'string') throw new Error(`set_session: no argument ${String(tab[ref])}`)
      delete tab[ref]
      tab[field] = text
    }
  }
  return snapshot
}

function siblingGroup(path: string): string | null {
  const name = path.slice(path.lastIndexOf('/') + 1)
  const dot = name.lastIndexOf('.')
  if (dot <= 0 || dot === name.length - 1) return null
  const ext = name.slice(dot + 1).toLowerCase()
  return PREVIEW_BY_EXT[ext] ?? SIBLING_GROUPS[ext] ?? `ext:${ext}`
}

// The local-file endpoint: fetch of an asset address answers the file's bytes (404 when missing).
// Answers the fetch mock, to check what was read; undo with vi.unstubAllGlobals().
export function serveAssets(host: FakeHost) {
  const fetchMock = vi.fn(async (url: string) => {
    const path = decodeURIComponent(String(url).replace(/^asset:\/\/localhost/, ''))
    const file = host.files.get(path)
    if (!file) return new Response(null, { status: 404 })
    return new Response((file.bytes ?? new TextEncoder().encode(file.content ?? '')) as BodyInit, { status: 200 })
  })
  vi.stubGlobal('fetch', fetchMock)
  return fetchMock
}

const under = (path: string, dir: string) => path.startsWith(dir + '/')

function isDir(host: FakeHost, path: string): boolean {
  if (host.dirs.has(path)) return true
  for (const p of host.files.keys()) if (under(p, path)) return true
  for (const d of host.dirs) if (under(d, path)) return true
  return false
}

// Moves a file or a folder with everything under it; a null target removes them.
function moveKeys(host: FakeHost, from: string, to: string | null): void {
  const shift = (p: string) => (to === null ? null : to + p.slice(from.length))
  for (const [p, f] of [...host.files]) {
    if (p !== from && !under(p, from)) continue
    host.files.delete(p)
    const next = shift(p)
    if (next) host.files.set(next, f)
  }
  for (const d of [...host.dirs]) {
    if (d !== from && !under(d, from)) continue
    host.dirs.delete(d)
    const next = shift(d)
    if (next) host.dirs.add(next)
  }
}

function nodeOf(host: FakeHost, path: string): TreeNode {
  const name = path.slice(path.lastIndexOf('/') + 1)
  const file = host.files.get(path)
  if (file) return { name, path, kind: 'file', children: null, size: (file.content ?? '').length, mtimeMs: file.mtimeMs ?? 0 }
  return { name, path, kind: 'dir', children: [], size: null, mtimeMs: 0 }
}

// A listing of the folder in the host's shape (folders first by name, then files by name).
function listTree(host: FakeHost, root: string): TreeNode {
  const children = new Map<string, Set<string>>()
  const add = (path: string) => {
    let child = path
    while (under(child, root)) {
      const parent = child.slice(0, child.lastIndexOf('/'))
      if (!children.has(parent)) children.set(parent, new Set())
      children.get(parent)!.add(child)
      child = parent
    }
  }
  for (const p of host.files.keys()) add(p)
  for (const d of host.dirs) add(d)
  const build = (path: string): TreeNode => {
    const file = host.files.get(path)
    const name = path.slice(path.lastIndexOf('/') + 1)
    if (file) return { name, path, kind: 'file', children: null, size: (file.content ?? '').length, mtimeMs: file.mtimeMs ?? 0 }
    const kids = [...(children.get(path) ?? [])].sort().map(build)
    return { name, path, kind: 'dir', children: kids, size: null, mtimeMs: null }
  }
  return build(root)
}
