// What the three pipelines share: reading the Word file, the result's shape and the counts.
import { useI18n } from '@/i18n'
import { checkOfficeArchive, OfficeArchiveError, type OfficeArchiveRefusal } from '@/lib/officeArchive'
import { PreviewTooLargeError, readPreviewBytes } from '@/native/previewBytes'
import type { ImageStats } from './images'

export interface ImportResult {
  // Markdown, or the HTML of a rich-text document.
  output: string
  textLength: number
  images: ImageStats
  warnings: string[]
}

export const MAX_WARNINGS = 5

// Word styles mapped onto document elements by the structure pipelines. Paragraphs of a quote
// stay paragraphs of one quote, and lines of code lines of one code block (without ":fresh"
// and the separator, mammoth runs neighbouring paragraphs together).
export const WORD_STYLE_MAP = [
  ...['Quote', 'Intense Quote', 'Block Text'].map((name) => `p[style-name='${name}'] => blockquote > p:fresh`),
  ...['Code', 'HTML Preformatted', 'Source Code', 'Preformatted Text'].map((name) => `p[style-name='${name}'] => pre:separator('\\n')`),
  ...['Code', 'HTML Code', 'Verbatim Char', 'Source Text'].map((name) => `r[style-name='${name}'] => code`),
  // Documents written by our own Word export carry "#" headings as the style Title.
  "p[style-name='Title'] => h1:fresh",
]

const ARCHIVE_REFUSAL_KEYS: Record<OfficeArchiveRefusal, string> = {
  'too-large': 'workbench.wordConvert.archiveTooLarge',
  doctype: 'workbench.wordConvert.archiveDoctype',
  mismatch: 'workbench.wordConvert.archiveMismatch',
}

// The Word file's bytes; a file over the preview limit is refused before it is read, and one the
// guarded look refuses (expands too much, declares entities) before any reader sees it.
export async function readDocx(path: string): Promise<Uint8Array> {
  try {
    const bytes = await readPreviewBytes(path)
    await checkOfficeArchive(bytes)
    return bytes
  } catch (error) {
    if (error instanceof PreviewTooLargeError) throw new Error('docx too large')
    if (error instanceof OfficeArchiveError) {
      const { t } = useI18n()
      throw new Error(t(ARCHIVE_REFUSAL_KEYS[error.reason]))
    }
    throw error
  }
}

// mammoth reads an ArrayBuffer in the page and a Buffer under Node (the page's tests).
export function mammothInput(bytes: Uint8Array): { arrayBuffer: ArrayBuffer } {
  const arrayBuffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer
  const input: { arrayBuffer: ArrayBuffer; buffer?: unknown } = { arrayBuffer }
  const NodeBuffer = (globalThis as { Buffer?: { from(b: ArrayBuffer): unknown } }).Buffer
  if (NodeBuffer) input.buffer = NodeBuffer.from(arrayBuffer)
  return input
}

export function mammothWarnings(messages: ReadonlyArray<{ type: string; message: string }>): string[] {
  return messages.filter((m) => m.type === 'warning').map((m) => m.message).slice(0, MAX_WARNINGS)
}

// Characters, not UTF-16 units.
export function charCount(text: string): number {
  return Array.from(text).length
}

export function textLengthOfHtml(html: string): number {
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html')
  return charCount((doc.body.textContent ?? '').trim())
}
