// What the entries of the File menu do: each entry names its action, and this table holds what
// the action does; the menu's rows run it themselves.
import { useSettingsStore } from '@/stores/settings'
import { openWordImport } from '@/wordImport/wordImportStore'
import { printActive, runExport } from './exportCommands'
import type { ExportKind } from './exportKinds'
import { newFromTemplate } from './newFromTemplate'
import { openFileFromPicker } from './openFile'
import { newDocument } from './openFlow'
import { createWorkspaceAsk, openWorkspaceAsk } from './workspaceActions'

export type FileMenuAction =
  | { type: 'new' }
  | { type: 'new-kernel'; kind: 'md' | 'qd' }
  | { type: 'new-code' }
  | { type: 'open-file' }
  | { type: 'new-workspace' }
  | { type: 'open-workspace' }
  | { type: 'export'; kind: ExportKind }
  | { type: 'print-pdf' }
  | { type: 'word-to-md' | 'word-to-qd' }

type FileMenuActions = { [T in FileMenuAction['type']]: (action: Extract<FileMenuAction, { type: T }>) => void }

const FILE_MENU_ACTIONS: FileMenuActions = {
  new: () => {
    newFromTemplate()
  },
  'new-kernel': (action) => {
    const settings = useSettingsStore()
    const engine = action.kind === 'qd' ? 'wangeditor' : 'markdown'
    if (settings.settings.editorEngine !== engine) settings.update({ editorEngine: engine })
    newDocument(action.kind)
  },
  'new-code': () => {
    newDocument('txt')
  },
  'open-file': () => void openFileFromPicker(),
  'new-workspace': () => void createWorkspaceAsk(),
  'open-workspace': () => void openWorkspaceAsk(),
  'word-to-md': () => openWordImport('md'),
  'word-to-qd': () => openWordImport('qd'),
  export: (action) => void runExport(action.kind),
  'print-pdf': () => void printActive(),
}

export function runFileMenuAction(action: FileMenuAction): void {
  ;(FILE_MENU_ACTIONS[action.type] as (action: FileMenuAction) => void)(action)
}
