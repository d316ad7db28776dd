// The state of the active editing view: mode, outline, caret, counts, and the last toast request.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { htmlOutline, markdownOutline, type OutlineItem } from '@/lib/outline'
import type { ViewMode } from './tabs'
import { useToastsStore } from './toasts'

export interface ToastRequest {
  seq: number
  text: string
  kind: string
}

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
  const previewHtml = ref('')
  const toast = ref<ToastRequest>({ seq: 0, text: '', kind: 'info' })

  function setMode(next: ViewMode): void {
    mode.value = next
  }

  function syncFromContent(text: string): void {
    outline.value = markdownOutline(text)
    activeHeading.value = -1
    wordCount.value = text.length
    lineCount.value = text.split('\n').length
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

  // Records the request and hands it to the toast queue, which merges and times it.
  function showToast(text: string, kind = 'info'): void {
    toast.value = { seq: toast.value.seq + 1, text, kind }
    useToastsStore().showToast(text, kind)
  }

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
    previewHtml,
    toast,
    setMode,
    syncFromContent,
    syncFromHtml,
    setCursor,
    showToast,
  }
})
