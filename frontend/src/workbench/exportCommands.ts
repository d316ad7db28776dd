// The export commands of the main screen: the kinds of `exportKinds.ts`, print, and the PNG of
// an SVG. Each asks for the target with the application's picker, builds the page or file from
// the active engine's HTML and hands it to the host.
import { activeEngine } from '@/engineApi/activeEngine'
import { useExportStore } from '@/export/exportStore'
import { timed } from '@/lib/timedStage'
import { useI18n } from '@/i18n'
import { usePetStore } from '@/pet/petStore'
import { parentPath } from '@/lib/paths'
import { exportPng, hostSentence, IpcError } from '@/native'
import { useToastsStore } from '@/stores/toasts'
import { useSettingsStore } from '@/stores/settings'
import { type DocumentTab, isPreviewKind, useTabsStore } from '@/stores/tabs'
import { useWorkspaceStore } from '@/stores/workspace'
import { ExportEmpty, exportKind, type ExportKind } from './exportKinds'
import { askSavePath, exportFileName } from './saving'

export type { ExportKind }

// The host's own sentence for a command error (it names what failed), else the error's message.
const failureText = (e: unknown) => (e instanceof IpcError ? hostSentence(e) : e instanceof Error ? e.message : String(e))

const isExportable = (tab: DocumentTab) => tab.kind === 'md' || tab.kind === 'qd'

function toast(text: string, kind: string): void {
  useToastsStore().showToast(text, kind)
}

// The folder the picker starts in: the document's, the workspace's, the last workspace's.
function startFolder(tab: DocumentTab): string {
  return (tab.path && parentPath(tab.path)) || useWorkspaceStore().root || useSettingsStore().settings.lastWorkspace || ''
}

function defaultName(tab: DocumentTab, ext: string): string {
  const { t } = useI18n()
  return exportFileName(tab.path || t('workbench.untitledMd'), ext)
}

export async function runExport(kind: ExportKind): Promise<void> {
  const { t } = useI18n()
  const record = exportKind(kind)
  const store = useExportStore()
  const tab = useTabsStore().activeTab
  if (!tab || store.busy) return
  if (isPreviewKind(tab.kind)) {
    if (record.refusePreview) toast(t(record.refusePreview), 'info')
    return
  }
  if (!isExportable(tab)) {
    if (record.refuseCode) toast(t(record.refuseCode), 'info')
    return
  }
  store.busy = true
  try {
    const ext = record.ext
    const target = await askSavePath(t(record.label), defaultName(tab, ext), ext, startFolder(tab))
    if (!target) return
    toast(t('workbench.toast.exporting'), 'info')
    const done = await timed('run', async () => record.write(tab, await record.source(tab), target))
    usePetStore().notifyExport(record.petName)
    const text = t('workbench.toast.exported', { path: done.path })
    toast(done.notes.length > 0 ? `${text}（${done.notes.join('；')}）` : text, done.degraded ? 'info' : 'success')
  } catch (e) {
    if (e instanceof ExportEmpty) toast(t('workbench.toast.wordExportEmpty'), 'error')
    else toast(t('workbench.toast.exportFailed', { msg: failureText(e) }), 'error')
  } finally {
    store.busy = false
  }
}

// Print hands over to the active engine's own print view.
export async function printActive(): Promise<void> {
  const { t } = useI18n()
  const tab = useTabsStore().activeTab
  if (!tab) return
  if (isPreviewKind(tab.kind)) return toast(t('workbench.toast.previewNoPrint'), 'info')
  if (!isExportable(tab)) return toast(t('workbench.toast.codeNoExport'), 'info')
  // An engine that cannot print (none mounted yet) says so rather than doing nothing.
  const exporting = activeEngine()?.export
  if (!exporting) return toast(t('workbench.toast.printFailed', { msg: t('engine.exportPreviewMissing') }), 'error')
  try {
    await exporting.exportPdf()
  } catch (e) {
    toast(t('workbench.toast.printFailed', { msg: failureText(e) }), 'error')
  }
}

export interface PngSource {
  exportPng(): Promise<Uint8Array | null>
}

// The PNG picture of the SVG document shown in the frame.
export async function exportSvgPng(frame: PngSource | null): Promise<void> {
  const { t } = useI18n()
  const store = useExportStore()
  const tab = useTabsStore().activeTab
  if (!tab || !frame || store.pngBusy) return
  store.pngBusy = true
  try {
    const bytes = await frame.exportPng()
    if (!bytes) return toast(t('workbench.toast.exportNotReady'), 'info')
    const target = await askSavePath(t('workbench.ctx.exportPng'), exportFileName(tab.path || tab.title, 'png'), 'png', startFolder(tab))
    if (!target) return
    const path = await exportPng(bytes, target)
    usePetStore().notifyExport('PNG')
    toast(t('workbench.toast.exported', { path }), 'success')
  } catch (e) {
    toast(t('workbench.toast.exportFailed', { msg: failureText(e) }), 'error')
  } finally {
    store.pngBusy = false
  }
}
