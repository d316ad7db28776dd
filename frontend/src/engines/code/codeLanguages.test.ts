import { language as languageFacet } from '@codemirror/language'
import { EditorState, type Extension } from '@codemirror/state'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { EXTENSION_LANGUAGES, FILE_NAME_LANGUAGES, languageIdForPath, type LanguageId } from './codeLanguages'
import { createLanguageChooser } from './languageChooser'
import { LANGUAGE_LOADERS, type LanguageLoader } from './languageLoaders'

afterEach(() => vi.restoreAllMocks())

describe('language of a file name', () => {
  it.each([
    // whole names, every row of the name table, in any case and under any folder
    ['/src/Cargo.lock', 'toml'],
    ['C:\\proj\\CMakeLists.txt', 'cmake'],
    ['Dockerfile', 'dockerfile'],
    ['/x/Containerfile', 'dockerfile'],
    ['.gitmodules', 'properties'],
    ['.gitconfig', 'properties'],
    ['.editorconfig', 'properties'],
    ['.npmrc', 'properties'],
    ['.babelrc', 'json'],
    ['.prettierrc', 'json'],
    ['Gemfile', 'ruby'],
    ['Rakefile', 'ruby'],
    ['Vagrantfile', 'ruby'],
    ['Brewfile', 'ruby'],
    ['Jenkinsfile', 'groovy'],
    // extensions, lower-cased first
    ['a.TS', 'typescript-jsx'],
    ['a.mts', 'typescript'],
    ['app.jsx', 'javascript-jsx'],
    ['page.vue', 'html'],
    ['icon.svg', 'xml'],
    ['/d/notes.Py', 'python'],
    ['lib.rs', 'rust'],
    ['q.pgsql', 'postgresql'],
    ['q.spark', 'sparksql'],
    ['x.c++', 'cpp'],
    ['unit.service', 'properties'],
    ['build.gradle', 'groovy'],
    ['m.wat', 'wast'],
    ['archive.tar.gz.json', 'json'],
    // a name ending like a table entry only counts as a whole name
    ['my.dockerfile', 'dockerfile'],
    ['notcargo.lock', null],
    // no extension by the dot rule, or an extension without a language
    ['.env', null],
    ['config.', null],
    ['Makefile', null],
    ['notes.txt', null],
    ['server.log', null],
    ['table.csv', null],
    ['readme.md', null],
    ['', null],
  ] as [string, LanguageId | null][])('%s → %s', (path, id) => {
    expect(languageIdForPath(path)).toBe(id)
  })

  it('leaves the Markdown, plain-text and rich-text extensions without a language', () => {
    for (const ext of ['md', 'markdown', 'mdx', 'qd', 'txt', 'text', 'log', 'csv', 'tsv', 'gitignore', 'lock'])
      expect(EXTENSION_LANGUAGES[ext], ext).toBeUndefined()
  })
})

describe('language loaders', () => {
  // Every table entry must load into a real language; a wrong module or export name fails here.
  it('gives every language of the tables a parser', async () => {
    const ids = new Set<LanguageId>([...Object.values(EXTENSION_LANGUAGES), ...Object.values(FILE_NAME_LANGUAGES)])
    for (const id of ids) {
      const ext = await LANGUAGE_LOADERS[id]()
      expect(EditorState.create({ extensions: ext }).facet(languageFacet), id).not.toBeNull()
    }
  })
})

describe('newest load wins', () => {
  type Pending = { resolve: (e: Extension) => void; reject: (e: Error) => void }

  function slowLoaders() {
    const pending = new Map<LanguageId, Pending>()
    const loader = (id: LanguageId): LanguageLoader => () =>
      new Promise((resolve, reject) => pending.set(id, { resolve, reject }))
    const loaders = new Proxy({} as Record<LanguageId, LanguageLoader>, { get: (_, id) => loader(id as LanguageId) })
    return { loaders, pending }
  }

  it('a slow Python load that finishes after a Rust one leaves Rust', async () => {
    const { loaders, pending } = slowLoaders()
    const applied: (LanguageId | null)[] = []
    const chooser = createLanguageChooser((_, id) => applied.push(id), loaders)
    const py = chooser.choose('/d/a.py')
    const rs = chooser.choose('/d/b.rs')
    pending.get('rust')!.resolve(['rust support'] as unknown as Extension)
    await rs
    pending.get('python')!.resolve(['python support'] as unknown as Extension)
    await py
    expect(applied).toEqual(['rust'])
  })

  it('a later plain-text path also outranks a pending load', async () => {
    const { loaders, pending } = slowLoaders()
    const applied: { ext: Extension; id: LanguageId | null }[] = []
    const chooser = createLanguageChooser((ext, id) => applied.push({ ext, id }), loaders)
    const py = chooser.choose('a.py')
    await chooser.choose('notes.txt')
    pending.get('python')!.resolve(['python support'] as unknown as Extension)
    await py
    expect(applied).toEqual([{ ext: [], id: null }])
  })

  it('a failed load warns on the console and leaves plain text', async () => {
    const { loaders, pending } = slowLoaders()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const applied: { ext: Extension; id: LanguageId | null }[] = []
    const chooser = createLanguageChooser((ext, id) => applied.push({ ext, id }), loaders)
    const go = chooser.choose('main.go')
    pending.get('go')!.reject(new Error('chunk missing'))
    await go
    expect(applied).toEqual([{ ext: [], id: null }])
    expect(warn).toHaveBeenCalledWith('[codeLanguage] 语言包加载失败: ', 'go', expect.any(Error))
  })
})
