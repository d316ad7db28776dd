// What each section of the settings dialog holds, top to bottom. The dialog draws the rows;
// every control writes its one field through the settings store.
import type { AppSettings } from '@/lib/appSettings'
import { PREVIEW_THEME_OPTIONS } from '@/lib/appSettings'
import type { SettingsSection } from './settingsDialogStore'

export interface OptionDef {
  value: string
  // A catalogue key, or with `plain` the label itself.
  labelKey: string
  plain?: boolean
}

export interface HintDef {
  target: string
  textKey: string
}

type BoolField = { [K in keyof AppSettings]: AppSettings[K] extends boolean ? K : never }[keyof AppSettings]
type NumberField = { [K in keyof AppSettings]: AppSettings[K] extends number ? K : never }[keyof AppSettings]
type TextField = { [K in keyof AppSettings]: AppSettings[K] extends string ? K : never }[keyof AppSettings]

export type RowDef =
  | { kind: 'select'; field: TextField; labelKey: string; options: readonly OptionDef[]; hint?: HintDef; when?: BoolField }
  | { kind: 'palette'; labelKey: string; hint?: HintDef }
  | { kind: 'switch'; field: BoolField; labelKey: string; hint?: HintDef }
  | { kind: 'slider'; field: NumberField; labelKey: string; min: number; max: number; step: number; hint?: HintDef; when?: BoolField }
  | { kind: 'font'; labelKey: string; hint?: HintDef }
  | { kind: 'heading'; labelKey: string; hint?: HintDef }
  | { kind: 'shortcuts' }

export interface SectionDef {
  id: SettingsSection
  labelKey: string
  // A hint on the section's title.
  hint?: HintDef
  rows: readonly RowDef[]
}

const opts = (...pairs: Array<[string, string]>): OptionDef[] => pairs.map(([value, labelKey]) => ({ value, labelKey }))

export const DARK_PALETTES = opts(
  ['graphite', 'settings.palGraphite'],
  ['midnight', 'settings.palMidnight'],
  ['ember', 'settings.palEmber'],
  ['nebula', 'settings.palNebula'],
)
export const LIGHT_PALETTES = opts(
  ['paper', 'settings.palPaper'],
  ['fog', 'settings.palFog'],
  ['sepia', 'settings.palSepia'],
  ['azure', 'settings.palAzure'],
)

const hint = (target: string, textKey: string): HintDef => ({ target, textKey })

export const SECTIONS: readonly SectionDef[] = [
  {
    id: 'appearance',
    labelKey: 'settings.sectionAppearance',
    rows: [
      {
        kind: 'select',
        field: 'themeMode',
        labelKey: 'settings.themeMode',
        options: opts(['system', 'settings.themeSystem'], ['light', 'settings.themeLight'], ['dark', 'settings.themeDark']),
      },
      { kind: 'palette', labelKey: 'settings.themePalette', hint: hint('theme-palette', 'settings.themePaletteHint') },
      {
        kind: 'select',
        field: 'previewTheme',
        labelKey: 'settings.previewTheme',
        options: PREVIEW_THEME_OPTIONS,
        hint: hint('preview-theme', 'settings.previewThemeHint'),
      },
      {
        kind: 'select',
        field: 'modeBarPosition',
        labelKey: 'settings.modeBarPos',
        options: opts(['center', 'settings.posCenter'], ['left', 'settings.posLeft']),
      },
      {
        kind: 'select',
        field: 'readLayout',
        labelKey: 'settings.layout',
        options: opts(
          ['narrow', 'settings.layoutNarrow'],
          ['medium', 'settings.layoutMedium'],
          ['wide', 'settings.layoutWide'],
          ['full', 'settings.layoutFull'],
        ),
        hint: hint('read-layout', 'settings.readLayoutHint'),
      },
      { kind: 'font', labelKey: 'settings.fontFamily', hint: hint('font-family', 'settings.fontFamilyHint') },
      {
        kind: 'slider',
        field: 'fontSize',
        labelKey: 'settings.fontSize',
        min: 12,
        max: 24,
        step: 0.5,
        hint: hint('font-size', 'settings.fontSizeHint'),
      },
      {
        kind: 'select',
        field: 'outlineStyle',
        labelKey: 'settings.outlineStyle',
        options: opts(['classic', 'settings.outlineClassic'], ['fresh', 'settings.outlineFresh']),
        hint: hint('outline', 'settings.outlineStyleHint'),
      },
      {
        kind: 'select',
        field: 'welcomeLayout',
        labelKey: 'settings.welcomeLayout',
        options: opts(['auto', 'settings.welcomeAuto'], ['desk', 'settings.welcomeDesk'], ['classic', 'settings.welcomeClassic']),
        hint: hint('welcome', 'settings.welcomeLayoutHint'),
      },
      {
        kind: 'switch',
        field: 'fileTreeShowMtime',
        labelKey: 'settings.fileTreeShowMtime',
        hint: hint('file-tree-meta', 'settings.fileTreeMetaHint'),
      },
      {
        kind: 'switch',
        field: 'fileTreeShowSize',
        labelKey: 'settings.fileTreeShowSize',
        hint: hint('file-tree-meta', 'settings.fileTreeMetaHint'),
      },
      {
        kind: 'select',
        field: 'language',
        labelKey: 'settings.language',
        options: opts(['zh-CN', 'settings.langZh'], ['en-US', 'settings.langEn']),
      },
    ],
  },
  {
    id: 'editor',
    labelKey: 'settings.sectionEditor',
    rows: [
      {
        kind: 'select',
        field: 'editorEngine',
        labelKey: 'settings.editorEngine',
        options: opts(['markdown', 'settings.engineMarkdown'], ['wangeditor', 'settings.engineWangeditor']),
        hint: hint('engine', 'settings.editorEngineHint'),
      },
      { kind: 'switch', field: 'autoSave', labelKey: 'settings.autoSave', hint: hint('auto-save', 'settings.autoSaveHint') },
      { kind: 'slider', field: 'autoSaveDelayMs', labelKey: 'settings.autoSaveDelay', min: 300, max: 3000, step: 100, when: 'autoSave' },
      { kind: 'switch', field: 'scrollSync', labelKey: 'settings.scrollSync', hint: hint('scroll-sync', 'settings.scrollSyncHint') },
      { kind: 'switch', field: 'showToolbar', labelKey: 'settings.showToolbar', hint: hint('toolbar', 'settings.showToolbarHint') },
      { kind: 'switch', field: 'focusMode', labelKey: 'settings.focusMode', hint: hint('focus', 'settings.focusModeHint') },
      {
        kind: 'switch',
        field: 'showLineNumbers',
        labelKey: 'settings.showLineNumbers',
        hint: hint('line-numbers', 'settings.showLineNumbersHint'),
      },
    ],
  },
  {
    id: 'actions',
    labelKey: 'settings.sectionActions',
    rows: [
      { kind: 'heading', labelKey: 'settings.actionGroupSwitch', hint: hint('switch', 'settings.actionSwitchHint') },
      { kind: 'switch', field: 'siblingNav', labelKey: 'settings.actionSwitch' },
      { kind: 'heading', labelKey: 'settings.actionGroupDialog', hint: hint('dialog', 'settings.dialogMaskCloseHint') },
      { kind: 'switch', field: 'dialogCloseOnMask', labelKey: 'settings.dialogMaskClose' },
      { kind: 'heading', labelKey: 'settings.actionGroupBackTop', hint: hint('back-top', 'settings.backTopHint') },
      { kind: 'switch', field: 'backTopEnabled', labelKey: 'settings.backTop' },
      {
        kind: 'select',
        field: 'backTopMode',
        labelKey: 'settings.backTopMode',
        options: opts(['auto', 'settings.backTopAuto'], ['always', 'settings.backTopAlways']),
        when: 'backTopEnabled',
      },
      { kind: 'heading', labelKey: 'settings.actionGroupPet', hint: hint('pet', 'settings.petHint') },
      { kind: 'switch', field: 'petEnabled', labelKey: 'settings.petEnabled' },
      {
        kind: 'select',
        field: 'petTipsLevel',
        labelKey: 'settings.petTipsLevel',
        options: opts(['quiet', 'settings.petTipsQuiet'], ['normal', 'settings.petTipsNormal'], ['chatty', 'settings.petTipsChatty']),
        when: 'petEnabled',
      },
      { kind: 'heading', labelKey: 'settings.actionGroupExplorer', hint: hint('tree-width', 'settings.rememberTreeWidthHint') },
      { kind: 'switch', field: 'fileTreeRememberWidth', labelKey: 'settings.rememberTreeWidth' },
      { kind: 'heading', labelKey: 'settings.actionGroupShortcuts', hint: hint('shortcuts', 'settings.shortcutsNote') },
      { kind: 'shortcuts' },
    ],
  },
  {
    id: 'export',
    labelKey: 'settings.sectionExport',
    hint: hint('export-font', 'settings.exportFontHint'),
    rows: [
      {
        kind: 'select',
        field: 'wordFontZh',
        labelKey: 'settings.wordFontZh',
        options: opts(['等线', 'settings.fontDengxian'], ['宋体', 'settings.fontSimSun'], ['微软雅黑', 'settings.fontMsYaHei']),
      },
      {
        kind: 'select',
        field: 'wordFontEn',
        labelKey: 'settings.wordFontEn',
        options: ['Calibri', 'Times New Roman', 'Arial', 'Consolas'].map((value) => ({ value, labelKey: value, plain: true })),
      },
      { kind: 'slider', field: 'wordFontSize', labelKey: 'settings.wordFontSize', min: 9, max: 14, step: 1 },
      {
        kind: 'select',
        field: 'wordExportEngine',
        labelKey: 'settings.wordExportEngine',
        options: opts(['builtin', 'settings.wordEngineBuiltin'], ['community', 'settings.wordEngineCommunity']),
        hint: hint('word-engine', 'settings.wordExportEngineHint'),
      },
      {
        kind: 'select',
        field: 'wordImportFidelity',
        labelKey: 'settings.wordImportFidelity',
        options: opts(['semantic', 'settings.wordImportSemantic'], ['fidelity', 'settings.wordImportFidelityOpt']),
        hint: hint('word-import', 'settings.wordImportFidelityHint'),
      },
      { kind: 'heading', labelKey: 'settings.sectionExportImage', hint: hint('export-image', 'settings.exportImageHint') },
      { kind: 'slider', field: 'exportPadding', labelKey: 'settings.exportPadding', min: 0, max: 40, step: 1 },
    ],
  },
  { id: 'about', labelKey: 'settings.sectionAbout', rows: [] },
]
