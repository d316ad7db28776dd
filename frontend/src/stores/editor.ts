// The state of the active editing view: mode, outline, caret and counts; toasts go to the toast queue.
import { defineStore } from 'pinia'
import { ref, toRaw } from 'vue'
import { htmlOutline, type OutlineItem } from '@/lib/outline'
import { createOutlineUpdates } from '@/lib/outlineUpdates'
import type { ViewMode } from './tabs'

// Characters left of an HTML text once scripts and styles keep only their content, tags and
// character entities become spaces and all white space is gone.
function htmlCharCount(html: string): number {
  return html
    .replace(/<(script|style)\b[^>]*>([\s\S]*?)<\/\1\s*>/gi, '$2')
    .replace(/<[^>]*>/g, ' ')
    .replace(/&(#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/gi, ' ')
    .replace(/\s+/g, '').length
}

export const useEditorStore = defineStore('editor', () => {
  const mode = ref<ViewMode>('split')
  const outline = ref<OutlineItem[]>([])
  const activeHeading = ref(-1)
  const cursorLine = ref(1)
  const cursorCol = ref(1)
  const wordCount = ref(0)
  const lineCount = ref(0)
  const saving = ref(false)
  const pageFull = ref(false)
  // What the Markdown and rich-text engines last reported about their own page fullscreen.
  const enginePageFull = ref({ md: false, qd: false })
  const previewHtml = ref('')

  function setMode(next: ViewMode): void {
    mode.value = next
  }

  // The outline follows the text edit by edit: a keystroke rescans only the lines it changed.
  const markdownFacts = createOutlineUpdates()

  function syncFromContent(text: string): void {
    const next = markdownFacts.update(text)
    // An unchanged outline stays the same array, so nothing that follows it runs again.
    if (toRaw(outline.value) !== next.outline) {
      outline.value = next.outline
      activeHeading.value = -1
    }
    wordCount.value = text.length
    lineCount.value = next.lines
  }

  function syncFromHtml(html: string): void {
    outline.value = htmlOutline(html)
    activeHeading.value = -1
    wordCount.value = htmlCharCount(html)
    lineCount.value = 1
  }

  function setCursor(line: number, col: number): void {
    cursorLine.value = line
    cursorCol.value = col
  }

  // The toast queue merges and times it.
  return {
    mode,
    outline,
    activeHeading,
    cursorLine,
    cursorCol,
    wordCount,
    lineCount,
    saving,
    pageFull,
    enginePageFull,
    previewHtml,
    setMode,
    syncFromContent,
    syncFromHtml,
    setCursor,
  }
})
