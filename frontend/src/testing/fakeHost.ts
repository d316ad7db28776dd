// A small stand-in for the host in page tests: files by path, answered through the real bridge
// envelope, so the native-call wrapper maps errors as it does in the application.
import { installFakeBridge, type SentRequest } from './testBridge'
import { DEFAULT_SETTINGS } from '@/settings/appSettings'
import type { SearchHit } from '@/native/types'

export interface FakeFile {
  content?: string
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
  queued: string[]
  // The stored session snapshot (session.json); null when there is none.
  session: unknown
  sent: SentRequest[]
  // The search calls in the order made.
  searches: FakeSearch[]
  calls(cmd: string): Array<Record<string, unknown>>
  // Resolves a pending `read_file` of `path` only when the returned release is called.
  holdRead(path: string): () => void
}

const PREVIEW_BY_EXT: Record<string, string> = {
  pdf: 'pdf',
  docx: 'docx',
  xlsx: 'xlsx',
  xlsm: 'xlsx',
  png: 'image',
  jpg: 'image',
  jpeg: 'image',
  gif: 'image',
  bmp: 'image',
  webp: 'image',
  ico: 'image',
}

const fail = (code: string, message: string) => ({ ok: false as const, error: { code, message } })
const ok = (value: unknown) => ({ ok: true as const, value })

export function installFakeHost(files: Record<string, FakeFile> = {}): FakeHost {
  const held = new Map<string, Promise<void>>()
  const host: FakeHost = {
    files: new Map(Object.entries(files)),
    queued: [],
    session: null,
    sent: [],
    searches: [],
    calls: (cmd) => host.sent.filter((r) => r.cmd === cmd).map((r) => r.args),
    holdRead(path) {
      let release = () => {}
      held.set(path, new Promise<void>((resolve) => (release = resolve)))
      return () => release()
    },
  }
  host.sent = installFakeBridge(async ({ kind, cmd, args }) => {
    // Window operations of the shell succeed; the window is never maximised.
    if (kind === 'shell') return ok(cmd === 'window_is_maximized' ? false : null)
    const path = String(args.path ?? '')
    const file = host.files.get(path)
    const missing = fail('NOT_FOUND', `path not found: ${path}`)
    switch (cmd) {
      case 'probe_text_file':
        return file ? ok(!file.binary) : missing
      case 'probe_preview_kind': {
        const ext = path.toLowerCase().split('.').pop() ?? ''
        return ok(PREVIEW_BY_EXT[ext] ?? null)
      }
      case 'read_file': {
        await held.get(path)
        const file = host.files.get(path)
        if (!file || file.binary) return missing
        return ok({
          path,
          content: file.content ?? '',
          encoding: file.encoding ?? 'utf-8',
          hadBom: false,
          isUtf8: (file.encoding ?? 'utf-8') === 'utf-8',
          hadDecodeErrors: false,
          size: (file.content ?? '').length,
          mtimeMs: file.mtimeMs ?? 0,
        })
      }
      case 'get_file_meta':
        return file ? ok({ path, size: 0, mtimeMs: file.mtimeMs ?? 0, isDir: false, isReadonly: false }) : missing
      case 'browse_dirs': {
        // Lists the files directly in the folder; a file path lists its folder with it selected.
        const folder = file ? path.slice(0, path.lastIndexOf('/')) : path
        const entries = [...host.files.keys()].filter((p) => p.slice(0, p.lastIndexOf('/')) === folder).sort()
        const entry = (p: string) => ({ name: p.slice(p.lastIndexOf('/') + 1), path: p, kind: null, hidden: false })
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
      }
      case 'write_file_atomic':
      case 'save_text_at': {
        const target = file ?? {}
        if (target.writeError) return fail(target.writeError.code, target.writeError.message)
        if (cmd === 'write_file_atomic' && !file) return missing
        const written = { ...target, content: String(args.content), mtimeMs: (target.mtimeMs ?? 0) + 1000 }
        if (cmd === 'save_text_at') written.encoding = 'utf-8'
        host.files.set(path, written)
        return ok({ path, size: written.content.length, mtimeMs: written.mtimeMs })
      }
      case 'open_in_system':
        if (!file) return missing
        if (file.executable && args.refuseExecutable === true)
          return fail('PERMISSION_DENIED', `permission denied: refusing to run an executable: ${path}`)
        return ok(null)
      case 'allow_asset_dir':
        return ok(null)
      case 'take_pending_open_args': {
        const queued = host.queued
        host.queued = []
        return ok(queued)
      }
      case 'get_settings':
        return ok({ ...DEFAULT_SETTINGS })
      case 'set_settings':
        return ok(null)
      case 'rename_entry': {
        if (!file) return missing
        const target = path.slice(0, path.lastIndexOf('/') + 1) + String(args.newName)
        if (host.files.has(target)) return fail('CONFLICT', `name conflict: ${target}`)
        host.files.delete(path)
        host.files.set(target, file)
        return ok({ name: String(args.newName), path: target, kind: 'file', children: null, size: 0, mtimeMs: 0 })
      }
      case 'search_in_files': {
        const channel = (args.onHit as { __tvChannel: number }).__tvChannel
        let settle: (reply: ReturnType<typeof ok> | ReturnType<typeof fail>) => void = () => {}
        const reply = new Promise<ReturnType<typeof ok> | ReturnType<typeof fail>>((r) => (settle = r))
        host.searches.push({
          query: args.query as Record<string, unknown>,
          send: (hit) => window.__tvShell!.channel(channel, hit),
          answer: (count) => settle(ok(count)),
          fail: (code, message) => settle(fail(code, message)),
        })
        return reply
      }
      case 'get_session':
        return ok(host.session)
      case 'set_session':
        host.session = args.snapshot ?? null
        return ok(null)
      default:
        return { ok: false as const, error: `Command ${cmd} not found` }
    }
  })
  return host
}
