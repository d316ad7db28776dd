// What the main screen does for the entries of the File menu: each entry names its action, and
// this table holds what the action does.
import { useSettingsStore } from '@/stores/settings'
import { openWordImport } from '@/wordImport/wordImportStore'
import { printActive, runExport } from './exportCommands'
import type { ExportKind } from './exportKinds'
import { newFromTemplate } from './newFromTemplate'
import { openFileFromPicker } from './openFile'
import { newDocument } from './openFlow'
import { createWorkspaceAsk, openWorkspaceAsk } from './workspaceActions'

export type FileMenuEvent =
  | { type: 'new' }
  | { type: 'new-kernel'; kind: 'md' | 'qd' }
  | { type: 'new-code' }
  | { type: 'open-file' }
  | { type: 'new-workspace' }
  | { type: 'open-workspace' }
  | { type: 'export'; kind: ExportKind }
  | { type: 'print-pdf' }
  | { type: 'word-to-md' | 'word-to-qd' }

type FileMenuActions = { [T in FileMenuEvent['type']]: (event: Extract<FileMenuEvent, { type: T }>) => void }

const FILE_MENU_ACTIONS: FileMenuActions = {
  new: () => {
    newFromTemplate()
  },
  'new-kernel': (event) => {
    const settings = useSettingsStore()
    const engine = event.kind === 'qd' ? 'wangeditor' : 'markdown'
    if (settings.settings.editorEngine !== engine) settings.update({ editorEngine: engine })
    newDocument(event.kind)
  },
  'new-code': () => {
    newDocument('txt')
  },
  'open-file': () => void openFileFromPicker(),
  'new-workspace': () => void createWorkspaceAsk(),
  'open-workspace': () => void openWorkspaceAsk(),
  'word-to-md': () => openWordImport('md'),
  'word-to-qd': () => openWordImport('qd'),
  export: (event) => void runExport(event.kind),
  'print-pdf': () => void printActive(),
}

export function runFileMenuAction(event: FileMenuEvent): void {
  ;(FILE_MENU_ACTIONS[event.type] as (event: FileMenuEvent) => void)(event)
}
