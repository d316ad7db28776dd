// The message catalogue: every text the page shows, in zh-CN and en-US, looked up by dotted key.
// It owns the current language; the settings store sets it when the settings load or change.
import { ref } from 'vue'
import { buildCatalogue, langOf, translate, translateList } from './catalogue'
import { packModules } from './packList'
import type { Lang, MessageParams } from './types'

export type { Lang, MessageParams } from './types'

const catalogue = buildCatalogue(packModules.map(([, pack]) => pack))
const language = ref<Lang>('zh')

// Takes the settings' language value ("en-US" selects English, anything else Chinese).
// The page's language tag follows, for screen readers and hyphenation.
export function setLanguage(value: string): void {
  language.value = langOf(value)
  document.documentElement.lang = language.value === 'en' ? 'en-US' : 'zh-CN'
}

// The lookups, reading the current language at every call (so computed texts follow it).
export function useI18n() {
  return {
    t: (key: string, params?: MessageParams): string => translate(catalogue, language.value, key, params),
    tList: (key: string): string[] => translateList(catalogue, language.value, key),
  }
}

// The text of `key` in the current language, or null when the lookup falls back to the key itself.
export function lookupForError(key: string): string | null {
  const text = translate(catalogue, language.value, key)
  return text === key ? null : text
}
