// The export commands of the main screen: HTML, Word, PDF, long image, print, and the PNG of an
// SVG. Each asks for the target with the application's picker, builds the page or file from the
// active engine's HTML and hands it to the host.
import { activeEngine } from '@/engineApi/activeEngine'
import { useExportStore } from '@/export/exportStore'
import { timed } from '@/lib/timedStage'
import { buildLongImageDocument, clearlyTooLong, currentRootVars, LONG_IMAGE_MAX_HEIGHT, longImageContentWidth } from '@/export/longImage'
import { buildPrintDocument } from '@/export/printDoc'
import { relativizeLocalUrls } from '@/export/relativize'
import { parseHtml, showsContent } from '@/export/exportMarkup'
import { buildStandaloneHtml } from '@/export/standaloneHtml'
import { useI18n } from '@/i18n'
import { usePetStore } from '@/pet/petStore'
import { parentPath } from '@/lib/paths'
import { exportDocx, exportHtml, exportLongImage, exportPdf, exportPng, hostSentence, IpcError } from '@/native'
import { useEditorStore } from '@/stores/editor'
import { useToastsStore } from '@/stores/toasts'
import { useSettingsStore } from '@/stores/settings'
import { type DocumentTab, isPreviewKind, useTabsStore } from '@/stores/tabs'
import { useWorkspaceStore } from '@/stores/workspace'
import { askSavePath, exportFileName } from './saving'

export type ExportKind = 'html' | 'word' | 'pdf' | 'long-image'

// The name of the written file's kind, as the mascot says it.
const PET_KIND: Record<ExportKind, string> = { html: 'HTML', word: 'Word', pdf: 'PDF', 'long-image': 'PNG' }

const EXT: Record<ExportKind, string> = { html: 'html', word: 'docx', pdf: 'pdf', 'long-image': 'png' }
const TITLE: Record<ExportKind, string> = {
  html: 'toolbar.exportHtml',
  word: 'toolbar.exportWord',
  pdf: 'toolbar.exportPdf',
  'long-image': 'toolbar.exportLongImage',
}

// What a finished export adds to its success toast, and whether that makes it an info toast.
interface Written {
  path: string
  notes: string[]
  degraded: boolean
}

class ExportEmpty extends Error {}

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

// The rendered HTML of the document for the PDF, the long image and the Word file.
function renderedSource(tab: DocumentTab): Promise<string> {
  return timed('source', async () => {
    const html = await activeEngine()?.export?.getExportPreviewHtml()
    return html || (tab.kind === 'qd' ? tab.content : useEditorStore().previewHtml || '')
  })
}

// The rendered document must show text or a picture: its markup always holds wrappers.
async function nonEmpty(html: string | Promise<string>): Promise<string> {
  const text = await html
  if (!showsContent(parseHtml(text).body)) throw new ExportEmpty()
  return text
}

async function writeHtml(tab: DocumentTab, path: string): Promise<Written> {
  const { t } = useI18n()
  const editor = useEditorStore()
  // The settled export preview of a Markdown document (its diagrams drawn), else the live one.
  const source = await timed('source', async () =>
    tab.kind === 'qd' ? tab.content : (await activeEngine()?.export?.getExportPreviewHtml()) || editor.previewHtml || '',
  )
  const page = await timed('build', async () =>
    relativizeLocalUrls(await buildStandaloneHtml(source, tab.title || t('workbench.appName')), tab.path || t('workbench.untitledMd')),
  )
  const written = await timed('host', () => exportHtml(page, path))
  return { path: written, notes: [], degraded: false }
}

async function writePdf(tab: DocumentTab, path: string): Promise<Written> {
  const { t } = useI18n()
  const source = await nonEmpty(renderedSource(tab))
  const page = await timed('build', () => buildPrintDocument(source, tab.kind === 'qd' ? 'qd' : 'md'))
  const written = await timed('host', () => exportPdf(page.html, path))
  const failed = page.failedImages > 0
  return { path: written, notes: failed ? [t('workbench.toast.wordImageFailed', { n: page.failedImages })] : [], degraded: failed }
}

// The Markdown engine's export preview is loaded with the engine, not with the main screen (a
// static import would bring its renderers into the start-up code).
async function markdownTooLong(contentWidth: number, rootVars: Record<string, string>): Promise<number | null> {
  const { exportPreviewHeightAt } = await import('@/engines/markdown/preview/useExportPreview')
  return clearlyTooLong(exportPreviewHeightAt(contentWidth, rootVars['--tv-font-size'] ?? ''))
}

async function writeLongImage(tab: DocumentTab, path: string): Promise<Written> {
  const { t } = useI18n()
  const source = await nonEmpty(renderedSource(tab))
  const contentWidth = longImageContentWidth(activeEngine()?.export?.getContentWidth() ?? 0)
  // A Markdown document over the limit is refused as soon as its settled preview gives its height.
  const rootVars = currentRootVars()
  const tooLong = tab.kind === 'md' ? await markdownTooLong(contentWidth, rootVars) : null
  if (tooLong) throw new Error(t('workbench.toast.longImageTooLong', { height: tooLong, limit: LONG_IMAGE_MAX_HEIGHT }))
  const built = await timed('build', () =>
    buildLongImageDocument(source, {
      kind: tab.kind === 'qd' ? 'qd' : 'md',
      contentWidth,
      title: tab.title,
      rootVars,
    }),
  )
  const written = await timed('host', () => exportLongImage(built.html, built.width, path))
  const failed = built.failedImages > 0
  return { path: written, notes: failed ? [t('workbench.toast.wordImageFailed', { n: built.failedImages })] : [], degraded: failed }
}

// Markdown documents take the community builder when the settings ask for it; everything else
// the built-in one, from the rendered HTML.
const usesCommunityBuilder = (tab: DocumentTab) => tab.kind === 'md' && useSettingsStore().settings.wordExportEngine === 'community'

async function writeWord(tab: DocumentTab, path: string): Promise<Written> {
  const { t } = useI18n()
  const s = useSettingsStore().settings
  const options = { fontZh: s.wordFontZh, fontEn: s.wordFontEn, fontSize: s.wordFontSize }
  const community = usesCommunityBuilder(tab)
  // The community builder takes the Markdown text; whether it holds anything is told by its rendering.
  const rendered = await nonEmpty(renderedSource(tab))
  const source = community ? tab.content : rendered
  const builders = await import('@/export/docx/load')
  const built: { blob: Blob; failedImages: number; degradedFormulas: number; warnings?: string[] } = await timed(
    'build',
    async () => {
      if (!community) return builders.htmlToDocx(source, options)
      const { communityDocxServices } = await import('./communityDocxServices')
      return builders.mdToDocxCommunity(source, options, (tab.path && parentPath(tab.path)) || null, communityDocxServices)
    },
  )
  const bytes = new Uint8Array(await built.blob.arrayBuffer())
  const written = await timed('host', () => exportDocx(bytes, path))
  const notes = [
    built.degradedFormulas > 0 ? t('workbench.toast.wordFormulaDegraded', { n: built.degradedFormulas }) : '',
    built.failedImages > 0 ? t('workbench.toast.wordImageFailed', { n: built.failedImages }) : '',
    built.warnings?.length ? t('workbench.toast.wordCommunityWarned', { n: built.warnings.length }) : '',
  ].filter(Boolean)
  return { path: written, notes, degraded: built.failedImages > 0 }
}

const WRITERS: Record<ExportKind, (tab: DocumentTab, path: string) => Promise<Written>> = {
  html: writeHtml,
  word: writeWord,
  pdf: writePdf,
  'long-image': writeLongImage,
}

export async function runExport(kind: ExportKind): Promise<void> {
  const { t } = useI18n()
  const store = useExportStore()
  const tab = useTabsStore().activeTab
  if (!tab || store.busy) return
  if (isPreviewKind(tab.kind)) {
    if (kind === 'html') toast(t('workbench.toast.previewNoExportHtml'), 'info')
    return
  }
  if (!isExportable(tab)) {
    if (kind === 'html' || kind === 'long-image') toast(t('workbench.toast.codeNoExport'), 'info')
    return
  }
  store.busy = true
  try {
    const ext = EXT[kind]
    const target = await askSavePath(t(TITLE[kind]), defaultName(tab, ext), ext, startFolder(tab))
    if (!target) return
    toast(t('workbench.toast.exporting'), 'info')
    const done = await timed('run', () => WRITERS[kind](tab, target))
    usePetStore().notifyExport(PET_KIND[kind])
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
