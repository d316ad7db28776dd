// The preview panes by preview kind: the pane that shows a document of that kind (given its
// `path`) and whether it raises the editor context menu. A new preview kind adds its entry here.
import { type Component, defineAsyncComponent } from 'vue'
import type { PreviewKind } from '@/lib/hostTypes'
import ImagePreview from './ImagePreview.vue'

export interface PreviewPane {
  component: Component
  // The pane emits `editorContext` with the menu it asks for.
  contextMenu: boolean
}

// The document panes load their libraries on first use.
export const PREVIEW_PANES: Record<PreviewKind, PreviewPane> = {
  image: { component: ImagePreview, contextMenu: true },
  docx: { component: defineAsyncComponent(() => import('./DocxPreview.vue')), contextMenu: false },
  xlsx: { component: defineAsyncComponent(() => import('./SheetPreview.vue')), contextMenu: false },
  pdf: { component: defineAsyncComponent(() => import('./PdfPreview.vue')), contextMenu: false },
}
