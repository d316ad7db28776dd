import { describe, expect, it } from 'vitest'
import { buildCatalogue, langOf, translate, translateList } from './catalogue'
import { packModules } from './packList'
import type { MessageTree, MessageValue } from './types'

// Every leaf of a tree as "dotted.key:text" or "dotted.key:list".
function leaves(tree: MessageTree, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([key, value]: [string, MessageValue]) => {
    const path = prefix ? `${prefix}.${key}` : key
    if (typeof value === 'string') return [`${path}:text`]
    if (Array.isArray(value)) return [`${path}:list`]
    const inner = leaves(value as MessageTree, path)
    return inner.length ? inner : [`${path}:empty`]
  })
}

describe('packs', () => {
  it('are all the listed modules, in name order', () => {
    expect(packModules.map(([name]) => name)).toEqual([
      'dialog', 'engine', 'filetree', 'floattip', 'outline', 'pet', 'preview',
      'search', 'settings', 'statusbar', 'tabbar', 'toolbar', 'welcome', 'workbench',
    ])
  })

  it.each(packModules)('%s has the same keys in zh and en, under its own name', (name, pack) => {
    expect(Object.keys(pack.zh ?? {})).toEqual([name])
    expect(Object.keys(pack.en ?? {})).toEqual([name])
    const zh = leaves(pack.zh!)
    expect(zh.length).toBeGreaterThan(0)
    expect(leaves(pack.en!).sort()).toEqual(zh.sort())
    if (name !== 'pet') expect(zh.filter((l) => l.endsWith(':list'))).toEqual([])
  })

  // Packs whose full key lists the catalogue itself defines.
  it.each([
    ['dialog', 14],
    ['floattip', 0],
    ['settings', 177],
    ['statusbar', 11],
    ['tabbar', 17],
    ['toolbar', 59],
    ['workbench', 226],
    ['pet', 50],
    ['welcome', 95],
  ])('%s holds %i keys', (name, count) => {
    const pack = packModules.find(([n]) => n === name)![1]
    expect(leaves(pack.zh!).filter((l) => !l.endsWith(':empty'))).toHaveLength(count)
  })
})

// Every text leaf of a tree as [dotted key, text].
function texts(tree: MessageTree, prefix = ''): [string, string][] {
  return Object.entries(tree).flatMap(([key, value]: [string, MessageValue]): [string, string][] => {
    const path = prefix ? `${prefix}.${key}` : key
    if (typeof value === 'string') return [[path, value]]
    if (Array.isArray(value)) return value.map((v, i) => [`${path}[${i}]`, v])
    return texts(value as MessageTree, path)
  })
}

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort()

describe('shared packs', () => {
  it.each(['workbench', 'engine', 'settings', 'welcome', 'pet'])('%s has a text for every key, with the same placeholders in zh and en', (name) => {
    const pack = packModules.find(([n]) => n === name)![1]
    const zh = new Map(texts(pack.zh!))
    const en = new Map(texts(pack.en!))
    expect([...zh].filter(([, v]) => !v.trim()).map(([k]) => `zh ${k}`)).toEqual([])
    expect([...en].filter(([, v]) => !v.trim()).map(([k]) => `en ${k}`)).toEqual([])
    const differing = [...zh].filter(([k, v]) => placeholders(v).join() !== placeholders(en.get(k) ?? '').join())
    expect(differing.map(([k]) => k)).toEqual([])
  })
})

describe('settings pack', () => {
  const pack = packModules.find(([n]) => n === 'settings')![1]
  const zh = new Map(texts(pack.zh!))
  const en = new Map(texts(pack.en!))

  it.each([
    ['settings.fontSize', ['n']],
    ['settings.autoSaveDelay', ['n']],
    ['settings.wordFontSize', ['n']],
    ['settings.exportPadding', ['n']],
    ['settings.fontUseCustom', ['font']],
    ['settings.updateUpToDate', ['v']],
    ['settings.updateAvailable', ['latest']],
  ])('%s holds the placeholders %j in both languages', (key, expected) => {
    expect(placeholders(zh.get(key) ?? '')).toEqual(expected)
    expect(placeholders(en.get(key) ?? '')).toEqual(expected)
  })
})

describe('buildCatalogue', () => {
  it('merges packs in order, objects recursively, later texts winning', () => {
    const cat = buildCatalogue([
      { zh: { a: { x: '1', y: '2' }, b: 'text' }, en: { a: { x: 'one' } } },
      { zh: { a: { y: '3', z: ['p', 'q'] }, b: { inner: 'obj' } } },
    ])
    expect(cat.zh).toEqual({ a: { x: '1', y: '3', z: ['p', 'q'] }, b: { inner: 'obj' } })
    expect(cat.en).toEqual({ a: { x: 'one' } })
  })
})

describe('translate', () => {
  const real = buildCatalogue(packModules.map(([, pack]) => pack))

  it.each([
    ['en', 'statusbar.wordCount', { n: '1,234' }, '1,234 characters'],
    ['zh', 'statusbar.wordCount', { n: '1,234' }, '字数 1,234'],
    ['en', 'statusbar.cursor', { l: 3, c: 7 }, 'Cursor L3:C7'],
    ['zh', 'workbench.openingFile', undefined, '正在打开「{name}」…'],
    ['en', 'workbench.openingFile', { name: 'a.md' }, 'Opening "a.md"…'],
    ['en', 'no.such.key {n}', { n: 5 }, 'no.such.key 5'],
    ['en', 'dialog.error', undefined, 'dialog.error'],
  ] as const)('%s %s %o', (lang, key, params, expected) => {
    expect(translate(real, lang, key, params)).toBe(expected)
  })

  const cat = buildCatalogue([
    {
      zh: { only: { zh: '中文' }, both: '中 {a} {b}', list: ['甲', '乙'], odd: { constructor: '构造' } },
      en: { both: 'en {a} {b}', list: 'not a list' },
    },
  ])

  it('falls back to zh, then to the key', () => {
    expect(translate(cat, 'en', 'only.zh')).toBe('中文')
    expect(translate(cat, 'en', 'only.nothing')).toBe('only.nothing')
    expect(translate(cat, 'en', 'list')).toBe('not a list')
    expect(translate(cat, 'zh', 'list')).toBe('list') // a list is no text
    expect(translate(cat, 'en', 'constructor')).toBe('constructor')
    expect(translate(cat, 'en', 'odd.constructor')).toBe('构造')
  })

  it('treats a text not written yet as missing: zh, then the key', () => {
    const blank = buildCatalogue([{ zh: { a: '甲', b: '' }, en: { a: '', b: '' } }])
    expect(translate(blank, 'en', 'a')).toBe('甲')
    expect(translate(blank, 'en', 'b')).toBe('b')
    expect(translate(blank, 'zh', 'b')).toBe('b')
  })

  it('applies parameters one after another, literally', () => {
    expect(translate(cat, 'en', 'both', { a: '{b}', b: 'B' })).toBe('en B B')
    expect(translate(cat, 'en', 'both', { b: '{a}', a: 'A' })).toBe('en A A')
    expect(translate(cat, 'en', 'both', { a: 'A', b: '{a}' })).toBe('en A {a}')
    expect(translate(cat, 'en', 'both', { a: '$& $1', extra: 'x' })).toBe('en $& $1 {b}')
  })

  it('reads any language other than en-US as zh', () => {
    expect(['en-US', 'zh-CN', 'en', 'en-GB', ''].map(langOf)).toEqual(['en', 'zh', 'zh', 'zh', 'zh'])
  })
})

describe('translateList', () => {
  const cat = buildCatalogue([
    { zh: { pet: { hi: ['你好', '嗨'], word: '词', zhOnly: ['仅'] } }, en: { pet: { hi: ['Hi'], word: ['w'] } } },
  ])

  it.each([
    ['en', 'pet.hi', ['Hi']],
    ['zh', 'pet.hi', ['你好', '嗨']],
    ['en', 'pet.zhOnly', ['仅']],
    ['zh', 'pet.word', []],
    ['en', 'pet.missing', []],
    ['en', 'pet', []],
  ] as const)('%s %s', (lang, key, expected) => {
    expect(translateList(cat, lang, key)).toEqual(expected)
  })
})
