// The preferences record as the host stores it in settings.json, with the page's defaults.

export interface RecentFile {
  path: string
  openedAtMs: number
}

// Fields in the host's declaration order (the order of settings.json).
export interface AppSettings {
  theme: string
  themeMode: string
  themePaletteLight: string
  themePaletteDark: string
  fontSize: number
  fontFamily: string
  editorMode: string
  autoSave: boolean
  autoSaveDelayMs: number
  lastWorkspace: string | null
  recentWorkspaces: string[]
  recentFiles: RecentFile[]
  language: string
  previewTheme: string
  readLayout: string
  modeBarPosition: string
  scrollSync: boolean
  wordWrap: boolean
  codeLineWrap: boolean
  showToolbar: boolean
  focusMode: boolean
  showLineNumbers: boolean
  siblingNav: boolean
  dialogCloseOnMask: boolean
  outlineStyle: string
  editorEngine: string
  welcomeLayout: string
  wordFontZh: string
  wordFontEn: string
  wordFontSize: number
  wordExportEngine: string
  wordImportFidelity: string
  exportPadding: number
  previewBarMode: string
  previewBarX: number
  previewBarBottom: number
  backTopEnabled: boolean
  backTopMode: string
  fileTreeShowSize: boolean
  fileTreeShowMtime: boolean
  fileTreeSort: string
  fileTreeRememberWidth: boolean
  fileTreeWidth: number
  welcomeRailWidth: number
  petEnabled: boolean
  petTipsLevel: string
  petTipsSeen: string[]
}

// The host's defaults except `themeMode`, which the page starts as "light" (the host leaves it empty).
export const DEFAULT_SETTINGS: Readonly<AppSettings> = Object.freeze({
  theme: 'light',
  themeMode: 'light',
  themePaletteLight: 'paper',
  themePaletteDark: 'graphite',
  fontSize: 13,
  fontFamily: '',
  editorMode: 'split',
  autoSave: false,
  autoSaveDelayMs: 800,
  lastWorkspace: null,
  recentWorkspaces: [],
  recentFiles: [],
  language: 'zh-CN',
  previewTheme: 'default',
  readLayout: 'medium',
  modeBarPosition: 'center',
  scrollSync: true,
  wordWrap: true,
  codeLineWrap: false,
  showToolbar: true,
  focusMode: false,
  showLineNumbers: false,
  siblingNav: true,
  dialogCloseOnMask: false,
  outlineStyle: 'fresh',
  editorEngine: 'markdown',
  welcomeLayout: 'auto',
  wordFontZh: '等线',
  wordFontEn: 'Calibri',
  wordFontSize: 11,
  wordExportEngine: 'builtin',
  wordImportFidelity: 'semantic',
  exportPadding: 2,
  previewBarMode: 'auto',
  previewBarX: 0.5,
  previewBarBottom: 8,
  backTopEnabled: true,
  backTopMode: 'auto',
  fileTreeShowSize: false,
  fileTreeShowMtime: false,
  fileTreeSort: 'name-asc',
  fileTreeRememberWidth: true,
  fileTreeWidth: 260,
  welcomeRailWidth: 208,
  petEnabled: true,
  petTipsLevel: 'normal',
  petTipsSeen: [],
})

// A fresh, mutable copy of the defaults (its lists are not shared with DEFAULT_SETTINGS).
export function defaultSettings(): AppSettings {
  return structuredClone(DEFAULT_SETTINGS) as AppSettings
}

export const FONT_SIZE_MIN = 12
export const FONT_SIZE_MAX = 24
export const FONT_SIZE_STEP = 0.5
export const FONT_SIZE_DEFAULT = 13

// The preview themes offered, in menu order, with their label keys.
export const PREVIEW_THEME_OPTIONS: ReadonlyArray<{ value: string; labelKey: string }> = [
  { value: 'default', labelKey: 'settings.ptDefault' },
  { value: 'github', labelKey: 'settings.ptGithub' },
  { value: 'vuepress', labelKey: 'settings.ptVuepress' },
  { value: 'mk-cute', labelKey: 'settings.ptMkCute' },
  { value: 'smart-blue', labelKey: 'settings.ptSmartBlue' },
  { value: 'cyanosis', labelKey: 'settings.ptCyanosis' },
  { value: 'win', labelKey: 'settings.ptWin' },
]
