import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge } from '@/testing/testBridge'
import { hostSentence, IpcError, toIpcError } from './ipcError'
import { callNative } from './callNative'
import { openInSystem, readFile, searchInFiles, writeFileAtomic } from './commands'

// The catalogue as the page will have it: a language, or none while the settings are loading.
const catalogue = vi.hoisted(() => ({
  lang: null as 'zh' | 'en' | null,
  texts: {
    zh: {
      'dialog.error.notFound': '路径不存在',
      'dialog.error.unknown': '未知错误',
      'dialog.error.io': '磁盘读写失败',
      'dialog.error.unsupported': '不支持的操作',
      'dialog.error.noDefaultProgram': '没有为此类文件设置默认程序',
    },
    en: { 'dialog.error.notFound': 'Path not found', 'dialog.error.unknown': 'Unknown error' },
  } as Record<string, Record<string, string>>,
}))
vi.mock('@/i18n', () => ({
  lookupForError: (key: string) => (catalogue.lang ? (catalogue.texts[catalogue.lang][key] ?? null) : null),
}))

const NOT_FOUND = { code: 'NOT_FOUND', message: 'path not found: 系统找不到指定的文件。 (os error 2)' }
const BAD_ARGS = 'invalid args `path` for command `read_file`: command read_file missing required key path'

function rejectWith(error: unknown) {
  installFakeBridge(async () => ({ ok: false, error }))
}

async function failure(p: Promise<unknown>): Promise<IpcError> {
  try {
    await p
  } catch (e) {
    expect(e).toBeInstanceOf(IpcError)
    return e as IpcError
  }
  throw new Error('expected a rejection')
}

beforeEach(() => {
  catalogue.lang = 'zh'
})
afterEach(() => {
  delete window.__tvBridge
})

describe('callNative error mapping', () => {
  it.each([
    ['command error, en-US', 'en', NOT_FOUND, 'NOT_FOUND', 'Path not found', NOT_FOUND.message],
    ['command error, zh-CN', 'zh', NOT_FOUND, 'NOT_FOUND', '路径不存在', NOT_FOUND.message],
    ['shell text for a bad argument', 'zh', BAD_ARGS, 'UNKNOWN', '未知错误', BAD_ARGS],
    ['code outside the table', 'zh', { code: 'WEIRD', message: 'odd' }, 'WEIRD', 'odd', 'odd'],
    ['null code', 'zh', { code: null, message: 'no code' }, 'UNKNOWN', '未知错误', 'no code'],
    ['code without a catalogue text', 'zh', { code: 'CONFLICT', message: 'name conflict: a' }, 'CONFLICT', 'name conflict: a', 'name conflict: a'],
    ['before the catalogue can answer', null, NOT_FOUND, 'NOT_FOUND', NOT_FOUND.message, NOT_FOUND.message],
  ] as const)('%s', async (_name, lang, hostError, code, message, rawMessage) => {
    catalogue.lang = lang
    rejectWith(hostError)
    const e = await failure(callNative('read_file', { path: '/x' }))
    expect({ name: e.name, code: e.code, message: e.message, rawMessage: e.rawMessage }).toEqual({
      name: 'IpcError',
      code,
      message,
      rawMessage,
    })
  })

  it('keeps the text of an error already thrown when the language changes', async () => {
    rejectWith(NOT_FOUND)
    const e = await failure(callNative('read_file', { path: '/x' }))
    catalogue.lang = 'en'
    expect(e.message).toBe('路径不存在')
    expect((await failure(callNative('read_file', { path: '/x' }))).message).toBe('Path not found')
  })

  it('passes results through unchanged and sends an empty object when no args are given', async () => {
    const sent = installFakeBridge(async () => ({ ok: true, value: ['/a.md'] }))
    await expect(callNative('take_pending_open_args')).resolves.toEqual(['/a.md'])
    expect(sent[0].args).toEqual({})
  })
})

describe('toIpcError', () => {
  it.each([
    ['an object without a message uses its text form', { code: 'IO_ERROR' }, 'IO_ERROR', '[object Object]'],
    ['a thrown Error without code', new Error('boom'), 'UNKNOWN', 'Error: boom'],
    ['a number', 42, 'UNKNOWN', '42'],
    ['undefined code', { code: undefined, message: 'm' }, 'UNKNOWN', 'm'],
  ])('%s', (_name, value, code, message) => {
    const e = toIpcError(value)
    expect([e.code, e.message, e.rawMessage]).toEqual([code, message, message])
  })

  it('passes an IpcError unchanged, so a rethrown one keeps its code and raw text', () => {
    const e = new IpcError('NOT_FOUND', '路径不存在', 'path not found: x')
    expect(toIpcError(e)).toBe(e)
  })
})

describe('hostSentence', () => {
  it.each([
    ['invalid argument: 名称含非法字符: a:b', '名称含非法字符: a:b'],
    ['name conflict: 已存在同名文件或目录: /w/docs', '已存在同名文件或目录: /w/docs'],
    ['已存在同名文件或目录: /w/docs', '已存在同名文件或目录: /w/docs'],
    ['invalid argument: ', '参数无效'],
    ['', '参数无效'],
  ])('%j → %j', (raw, shown) => {
    expect(hostSentence(new IpcError('INVALID_ARG', '参数无效', raw))).toBe(shown)
  })
})

describe('wrappers', () => {
  it('send the argument objects of their commands, with the defaults for absent values', async () => {
    const sent = installFakeBridge(async () => ({ ok: true, value: null }))
    await readFile('/d/a.md')
    await writeFileAtomic('/d/a.md', 'text', true)
    expect(sent.map((r) => [r.cmd, r.args])).toEqual([
      ['read_file', { path: '/d/a.md' }],
      ['write_file_atomic', { path: '/d/a.md', content: 'text', keepBom: true, encoding: null, hadDecodeErrors: false, expect: null }],
    ])
  })

  it('searchInFiles streams hits to its callback through a channel', async () => {
    installFakeBridge(async (req) => {
      const id = (req.args.onHit as { __tvChannel: number }).__tvChannel
      window.__tvShell!.channel(id, { path: '/w/a.md', line: 3 })
      return { ok: true, value: 1 }
    })
    const hits: unknown[] = []
    const query = { root: '/w', query: 'x', caseSensitive: false, isRegex: false }
    await expect(searchInFiles(query, (h) => hits.push(h))).resolves.toBe(1)
    expect(hits).toEqual([{ path: '/w/a.md', line: 3 }])
  })
})

describe('openInSystem', () => {
  it.each([
    ['no program for the type', { code: 'UNSUPPORTED', message: 'unsupported operation: 没有为此类文件（image/x-foo）设置默认程序: /d/a.foo' }, '没有为此类文件设置默认程序'],
    ['a failed launch', { code: 'IO_ERROR', message: 'io error: 用默认程序打开失败: x' }, '磁盘读写失败'],
  ] as const)('%s', async (_name, hostError, shown) => {
    rejectWith(hostError)
    const e = await failure(openInSystem('/d/a.foo'))
    expect([e.code, e.message, e.rawMessage]).toEqual([hostError.code, shown, hostError.message])
  })
})
