// The export kinds of the File menu, one record each: its menu row, what it takes from the
// export preview, its builder, its target's extension and the toasts it gives. A new kind is a
// record here.
import { activeEngine } from '@/engineApi/activeEngine'
import { timed } from '@/lib/timedStage'
import { buildLongImageDocument, clearlyTooLong, currentRootVars, LONG_IMAGE_MAX_HEIGHT, longImageContentWidth } from '@/export/longImage'
import { buildPrintDocument } from '@/export/printDoc'
import { relativizeLocalUrls } from '@/export/relativize'
import { htmlShowsContent } from '@/export/exportMarkup'
import { buildStandaloneHtml } from '@/export/standaloneHtml'
import { useI18n } from '@/i18n'
import { parentPath } from '@/lib/paths'
import { exportDocx, exportHtml, exportLongImage, exportPdf } from '@/native'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import type { DocumentTab } from '@/stores/tabs'

export type ExportKind = 'html' | 'word' | 'pdf' | 'long-image'

// What a finished export adds to its success toast, and whether that makes it an info toast.
export interface Written {
  path: string
  notes: string[]
  degraded: boolean
}

// The rendered document showed nothing: the export stops with its own toast.
export class ExportEmpty extends Error {}

// The settled export preview of a Markdown document (its diagrams drawn), else the live one; a
// rich-text document's own HTML.
function pageSource(tab: DocumentTab): Promise<string> {
  return timed('source', async () =>
    tab.kind === 'qd' ? tab.content : (await activeEngine()?.export?.getExportPreviewHtml()) || useEditorStore().previewHtml || '',
  )
}

// The rendered HTML of the document for the PDF, the long image and the Word file; it must show
// text or a picture (its markup always holds wrappers).
async function renderedSource(tab: DocumentTab): Promise<string> {
  const text = await timed('source', async () => {
    const html = await activeEngine()?.export?.getExportPreviewHtml()
    return html || (tab.kind === 'qd' ? tab.content : useEditorStore().previewHtml || '')
  })
  if (!htmlShowsContent(text)) throw new ExportEmpty()
  return text
}

async function writeHtml(tab: DocumentTab, source: string, path: string): Promise<Written> {
  const { t } = useI18n()
  const page = await timed('build', async () =>
    relativizeLocalUrls(await buildStandaloneHtml(source, tab.title || t('workbench.appName')), tab.path || t('workbench.untitledMd')),
  )
  const written = await timed('host', () => exportHtml(page, path))
  return { path: written, notes: [], degraded: false }
}

async function writePdf(tab: DocumentTab, source: string, path: string): Promise<Written> {
  const { t } = useI18n()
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

async function writeLongImage(tab: DocumentTab, source: string, path: string): Promise<Written> {
  const { t } = useI18n()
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

// The community builder takes the Markdown text; whether it holds anything is told by its rendering.
async function writeWord(tab: DocumentTab, rendered: string, path: string): Promise<Written> {
  const { t } = useI18n()
  const s = useSettingsStore().settings
  const options = { fontZh: s.wordFontZh, fontEn: s.wordFontEn, fontSize: s.wordFontSize }
  const community = usesCommunityBuilder(tab)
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

export interface ExportKindRecord {
  kind: ExportKind
  // The menu row's label, also the title of the save picker.
  label: string
  ext: string
  // The name of the written file's kind, as the mascot says it.
  petName: string
  // What the builder takes from the document: its page, or its rendering, which must show something.
  source: (tab: DocumentTab) => Promise<string>
  write: (tab: DocumentTab, source: string, path: string) => Promise<Written>
  // The toasts of a document the kind cannot take (none: the row does nothing for it).
  refusePreview?: string
  refuseCode?: string
}

// In the order of the File menu.
export const EXPORT_KINDS: readonly ExportKindRecord[] = [
  {
    kind: 'html',
    label: 'toolbar.exportHtml',
    ext: 'html',
    petName: 'HTML',
    source: pageSource,
    write: writeHtml,
    refusePreview: 'workbench.toast.previewNoExportHtml',
    refuseCode: 'workbench.toast.codeNoExport',
  },
  { kind: 'word', label: 'toolbar.exportWord', ext: 'docx', petName: 'Word', source: renderedSource, write: writeWord },
  { kind: 'pdf', label: 'toolbar.exportPdf', ext: 'pdf', petName: 'PDF', source: renderedSource, write: writePdf },
  {
    kind: 'long-image',
    label: 'toolbar.exportLongImage',
    ext: 'png',
    petName: 'PNG',
    source: renderedSource,
    write: writeLongImage,
    refuseCode: 'workbench.toast.codeNoExport',
  },
]

export function exportKind(kind: ExportKind): ExportKindRecord {
  return EXPORT_KINDS.find((k) => k.kind === kind)!
}
