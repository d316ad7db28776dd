// The live preferences: loaded once from the host, changed field by field through `update`,
// applied to the document root, and sent back whole 500 ms after the last change (at once when
// the window closes or the page unloads).
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { getSettings, setSettings } from '@/native'
import { setLanguage, useI18n } from '@/i18n'
import { makeDebounced } from '@/lib/debounce'
import { remapPath } from '@/lib/paths'
import { type AppSettings, defaultSettings } from '@/lib/appSettings'
import { type ThemeMode, writeRootTheme } from '@/lib/rootTheme'
import { useToastsStore } from './toasts'

const PERSIST_DELAY_MS = 500

// Keys whose change re-applies the theme (presence in the update is enough).
const THEME_KEYS = ['theme', 'themeMode', 'themePaletteLight', 'themePaletteDark', 'fontSize', 'fontFamily'] as const

export const useSettingsStore = defineStore('settings', () => {
  const settings = ref<AppSettings>(defaultSettings())
  setLanguage(settings.value.language)
  const loaded = ref(false)
  const osDark = ref(false)

  const themeMode = computed<ThemeMode>(() => {
    const chosen = settings.value.themeMode
    if (chosen === 'light' || chosen === 'dark') return chosen
    return osDark.value ? 'dark' : 'light'
  })
  const isDark = computed(() => themeMode.value === 'dark')
  const palette = computed(() =>
    isDark.value ? settings.value.themePaletteDark || 'graphite' : settings.value.themePaletteLight || 'paper',
  )
  const fontSize = computed(() => settings.value.fontSize)
  const editorMode = computed(() => settings.value.editorMode)

  function applyTheme(): void {
    writeRootTheme(document.documentElement, {
      mode: themeMode.value,
      palette: palette.value,
      fontSize: settings.value.fontSize,
      fontFamily: settings.value.fontFamily,
    })
    // The host's start-up knows only light and dark: keep `theme` on the effective mode (saved with the next change).
    if (settings.value.theme !== themeMode.value) settings.value.theme = themeMode.value
  }

  let followingSystem = false
  function initSystemTheme(): void {
    if (followingSystem) return
    let query: MediaQueryList | undefined
    try {
      query = window.matchMedia?.('(prefers-color-scheme: dark)')
    } catch {
      return
    }
    if (!query) return
    osDark.value = query.matches
    const onChange = (event: MediaQueryListEvent) => {
      osDark.value = event.matches
      if (settings.value.themeMode === 'system') applyTheme()
    }
    if (typeof query.addEventListener === 'function') query.addEventListener('change', onChange)
    else query.addListener(onChange)
    followingSystem = true
  }

  async function load(): Promise<void> {
    initSystemTheme()
    let next: AppSettings
    try {
      next = { ...defaultSettings(), ...(await getSettings<Partial<AppSettings>>()) }
      // Files written before `themeMode` existed carry only `theme`.
      if (!next.themeMode) next.themeMode = next.theme === 'dark' ? 'dark' : 'light'
      if (!next.themePaletteLight) next.themePaletteLight = 'paper'
      if (!next.themePaletteDark) next.themePaletteDark = 'graphite'
    } catch {
      next = defaultSettings()
    }
    settings.value = next
    setLanguage(next.language)
    loaded.value = true
    applyTheme()
  }

  const { t } = useI18n()

  // The last record sent, settled once the host has answered it.
  let lastSend: Promise<void> = Promise.resolve()

  // Trailing debounce: only the record of the last call within 500 ms is sent.
  const sendSettings = makeDebounced((record: AppSettings) => {
    lastSend = setSettings(record).then(
      () => undefined,
      () => {
        try {
          useToastsStore().showToast(t('settings.persistFailed'), 'error')
        } catch {
          // Nothing more to do when even the toast cannot be shown.
        }
      },
    )
  }, PERSIST_DELAY_MS)

  // Sends a record still waiting for its delay at once; resolves when the host has answered the
  // last record sent. The window closes only after this, so a change made just before is kept.
  function flushSettings(): Promise<void> {
    sendSettings.flush()
    return lastSend
  }

  // A plain copy, so later changes of the live record do not alter what is sent.
  function persistSettings(record: AppSettings): void {
    sendSettings(JSON.parse(JSON.stringify(record)))
  }

  function update(partial: Partial<AppSettings>): void {
    settings.value = { ...settings.value, ...partial }
    if ('language' in partial) setLanguage(settings.value.language)
    if (THEME_KEYS.some((key) => key in partial)) applyTheme()
    persistSettings(settings.value)
  }

  // Recent files follow a file, or a folder of files, that was renamed or moved.
  function remapRecentFiles(oldPath: string, newPath: string): void {
    const before = settings.value.recentFiles
    const after = before.map((f) => ({ ...f, path: remapPath(f.path, oldPath, newPath) }))
    if (after.some((f, i) => f.path !== before[i].path)) update({ recentFiles: after })
  }

  return {
    settings,
    loaded,
    osDark,
    themeMode,
    isDark,
    palette,
    fontSize,
    editorMode,
    load,
    update,
    flushSettings,
    remapRecentFiles,
    initSystemTheme,
    applyTheme,
  }
})
