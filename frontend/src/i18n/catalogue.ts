// Builds the two language trees from the packs and answers lookups in them.
import type { Lang, MessageParams, MessageTree, MessageValue, Pack } from './types'

export type Catalogue = Record<Lang, MessageTree>

function isTree(value: MessageValue | undefined): value is MessageTree {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function mergeInto(target: MessageTree, source: MessageTree): void {
  for (const [key, value] of Object.entries(source)) {
    if (isTree(value)) {
      const existing = target[key]
      const child: MessageTree = isTree(existing) ? existing : {}
      target[key] = child
      mergeInto(child, value)
    } else {
      target[key] = value
    }
  }
}

// Packs are merged in the order given; a later pack's text replaces an earlier one's.
export function buildCatalogue(packs: readonly Pack[]): Catalogue {
  const catalogue: Catalogue = { zh: {}, en: {} }
  for (const pack of packs) {
    if (pack.zh) mergeInto(catalogue.zh, pack.zh)
    if (pack.en) mergeInto(catalogue.en, pack.en)
  }
  return catalogue
}

// "en-US" selects English; every other value, the default "zh-CN" included, Chinese.
export function langOf(language: string): Lang {
  return language === 'en-US' ? 'en' : 'zh'
}

// The value at a dotted key, or undefined when a step is missing.
export function lookup(tree: MessageTree, key: string): MessageValue | undefined {
  let node: MessageValue = tree
  for (const step of key.split('.')) {
    if (!isTree(node) || !Object.hasOwn(node, step)) return undefined
    node = node[step]
  }
  return node
}

// Fills `{name}` placeholders one parameter after another, in the order of `params`.
function fill(text: string, params: MessageParams | undefined): string {
  if (!params) return text
  let out = text
  for (const [name, value] of Object.entries(params)) {
    out = out.split(`{${name}}`).join(String(value))
  }
  return out
}

function isText(value: MessageValue | undefined): value is string {
  return typeof value === 'string' && value !== ''
}

// The text of `key` in `lang`, else in zh, else the key itself; then the placeholders. A text
// not written yet (empty) counts as missing.
export function translate(catalogue: Catalogue, lang: Lang, key: string, params?: MessageParams): string {
  let text = lookup(catalogue[lang], key)
  if (!isText(text)) text = lookup(catalogue.zh, key)
  return fill(isText(text) ? text : key, params)
}

// The list at `key` in `lang` (zh only when `lang` has no value there at all); [] when it is no list.
export function translateList(catalogue: Catalogue, lang: Lang, key: string): string[] {
  let value = lookup(catalogue[lang], key)
  if (value === undefined) value = lookup(catalogue.zh, key)
  return Array.isArray(value) ? [...value] : []
}
