// The print view of a rich-text document: a hidden host at the end of the page body holding a
// read-only editor with the document, shown alone while printing.
import './prismManual'
import { createEditor, type IDomEditor } from '@wangeditor/editor'

export const PRINT_BODY_ID = 'export-pdf-preview'

export interface PrintView {
  host: HTMLElement
  body: HTMLElement
  dispose(): void
}

export function openPrintView(displayHtml: string): PrintView {
  const host = document.createElement('div')
  host.className = 'tv-export-host tv-qd-print'
  host.setAttribute('aria-hidden', 'true')
  const body = document.createElement('div')
  body.id = PRINT_BODY_ID
  body.className = 'wang-export-body'
  host.appendChild(body)
  document.body.appendChild(host)
  let editor: IDomEditor | null = createEditor({
    selector: body,
    html: displayHtml,
    mode: 'default',
    config: { readOnly: true, scroll: false },
  })
  return {
    host,
    body,
    dispose() {
      editor?.destroy()
      editor = null
      host.remove()
    },
  }
}
