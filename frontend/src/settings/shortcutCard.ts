// The shortcut card of the settings dialog: what it lists and how a combination is written.
// It only displays them; the keys are handled by the main screen's key map.
import { altKeyLabel, modKeyLabel, shiftKeyLabel } from '@/lib/platform'

type Part = 'mod' | 'shift' | 'alt' | string

export interface ShortcutGroup {
  titleKey: string
  rows: ReadonlyArray<{ keys: readonly Part[]; labelKey: string }>
}

export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = [
  {
    titleKey: 'settings.scGroupFile',
    rows: [
      { keys: ['mod', 'S'], labelKey: 'settings.scSave' },
      { keys: ['mod', 'N'], labelKey: 'settings.scNewDoc' },
      { keys: ['mod', 'O'], labelKey: 'settings.scOpenFile' },
      { keys: ['mod', 'shift', 'N'], labelKey: 'settings.scNewWorkspace' },
      { keys: ['mod', 'shift', 'O'], labelKey: 'settings.scOpenWorkspace' },
      { keys: ['mod', 'W'], labelKey: 'settings.scCloseTab' },
      { keys: ['mod', 'shift', 'W'], labelKey: 'settings.scCloseAllTabs' },
      { keys: ['F2'], labelKey: 'settings.scRename' },
      { keys: ['alt', 'E'], labelKey: 'settings.scEditorOnly' },
      { keys: ['alt', 'W'], labelKey: 'settings.scSplit' },
      { keys: ['alt', 'R'], labelKey: 'settings.scReader' },
      { keys: ['F11'], labelKey: 'settings.scEditorFullscreen' },
      { keys: ['F1'], labelKey: 'settings.scTogglePanel' },
      { keys: ['mod', 'Tab'], labelKey: 'settings.scToggleWorkspace' },
      { keys: ['mod', '= / -'], labelKey: 'settings.scFontStep' },
      { keys: ['mod', '0'], labelKey: 'settings.scFontReset' },
    ],
  },
  {
    titleKey: 'settings.scGroupFind',
    rows: [
      { keys: ['mod', 'F'], labelKey: 'settings.scFindInFile' },
      { keys: ['mod', 'P'], labelKey: 'settings.scSearchAll' },
      { keys: ['shift', 'F'], labelKey: 'settings.scFilterTree' },
    ],
  },
  {
    titleKey: 'settings.scGroupFormat',
    rows: [
      { keys: ['mod', 'B'], labelKey: 'settings.scBold' },
      { keys: ['mod', 'I'], labelKey: 'settings.scItalic' },
      { keys: ['mod', 'K'], labelKey: 'settings.scLink' },
      { keys: ['mod', '1~6'], labelKey: 'settings.scHeadings' },
      { keys: ['mod', 'shift', 'C'], labelKey: 'settings.scCodeBlock' },
      { keys: ['mod', 'shift', 'I'], labelKey: 'settings.scImagePlaceholder' },
      { keys: ['mod', 'shift', 'F'], labelKey: 'settings.scBeautify' },
    ],
  },
  {
    titleKey: 'settings.scGroupConvert',
    rows: [
      { keys: ['mod', 'shift', 'M'], labelKey: 'settings.scWordToMd' },
      { keys: ['mod', 'shift', 'H'], labelKey: 'settings.scWordToQd' },
    ],
  },
]

const LABELS: Record<string, string> = { mod: modKeyLabel, shift: shiftKeyLabel, alt: altKeyLabel }

// "Ctrl + Shift + N" (or the Mac symbols).
export function comboText(keys: readonly Part[]): string {
  return keys.map((k) => LABELS[k] ?? k).join(' + ')
}
