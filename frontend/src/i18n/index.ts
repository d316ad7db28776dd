// The message catalogue. The packs and the language switch are filled in with the settings;
// until the settings are loaded, lookups answer null so callers keep their own texts.
export type Lang = 'zh' | 'en'

let currentLang: Lang | null = null
const packs: Record<Lang, Record<string, string>> = { zh: {}, en: {} }

export function setLanguage(lang: Lang): void {
  currentLang = lang
}

// The text of `key` in the current language, or null when the catalogue cannot answer yet.
export function lookupForError(key: string): string | null {
  if (!currentLang) return null
  const text = packs[currentLang][key] ?? packs.zh[key]
  return text === undefined || text === key ? null : text
}
