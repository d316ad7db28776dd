// The message catalogue: every text the page shows, in zh-CN and en-US, looked up by dotted key.
import { getActivePinia } from 'pinia'
import { useSettingsStore } from '@/stores/settings'
import { buildCatalogue, langOf, translate, translateList } from './catalogue'
import { packModules } from './packList'
import type { Lang, MessageParams } from './types'

export type { Lang, MessageParams } from './types'

const catalogue = buildCatalogue(packModules.map(([, pack]) => pack))

function currentLang(): Lang {
  return langOf(useSettingsStore().settings.language)
}

// The lookups, reading the language from the settings store at every call.
export function useI18n() {
  return {
    t: (key: string, params?: MessageParams): string => translate(catalogue, currentLang(), key, params),
    tList: (key: string): string[] => translateList(catalogue, currentLang(), key),
  }
}

// The text of `key` in the current language, or null when the catalogue cannot answer:
// the store library is not installed yet, or the lookup falls back to the key itself.
export function lookupForError(key: string): string | null {
  if (!getActivePinia()) return null
  const text = translate(catalogue, currentLang(), key)
  return text === key ? null : text
}
