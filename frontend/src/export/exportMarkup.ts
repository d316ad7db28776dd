// The rendered document as an exported file carries it: without the preview's own controls, and
// the test of whether anything is there to export at all.

// A code block's bar (window dots, language, copy and fold buttons), copy buttons elsewhere and a
// diagram's buttons: parts of the preview, not of the document.
export const PREVIEW_CONTROLS = '.md-editor-code-head, .md-editor-mermaid-action, .md-editor-copy-button'

// Removes the controls from a parsed document. A code block is a details element whose summary is
// the bar: without its summary a details element draws a "Details" toggle of its own, so the
// block becomes a plain element with the same classes.
export function dropPreviewControls(root: ParentNode): void {
  root.querySelectorAll(PREVIEW_CONTROLS).forEach((el) => el.remove())
  for (const details of root.querySelectorAll('details.md-editor-code')) {
    const block = details.ownerDocument.createElement('div')
    for (const { name, value } of details.attributes) if (name !== 'open') block.setAttribute(name, value)
    block.append(...details.childNodes)
    details.replaceWith(block)
  }
}

// Whether a parsed document shows anything: text, a picture, a drawn diagram or a formula. The
// renderers always leave wrappers (an empty preview body, empty paragraphs), so the markup alone
// says nothing.
export function showsContent(root: ParentNode): boolean {
  if (root.querySelector('img, svg, canvas, video, .katex, .mermaid')) return true
  const probe = root.cloneNode(true) as ParentNode
  dropPreviewControls(probe)
  probe.querySelectorAll('style, script, template').forEach((el) => el.remove())
  return (probe.textContent ?? '').replace(/[\s\u200b\ufeff]+/g, '') !== ''
}

// How much of a long rendering is read first to tell whether it shows anything.
export const CONTENT_PROBE_CHARS = 64 * 1024

// Whether rendered HTML shows anything (as showsContent), reading a long one from its start first:
// the start is cut before a tag, so no text in it is cut short, and what it shows the whole shows.
// Only when the start shows nothing is the whole parsed.
export function htmlShowsContent(html: string): boolean {
  const cut = html.length > CONTENT_PROBE_CHARS ? html.lastIndexOf('<', CONTENT_PROBE_CHARS) : -1
  if (cut > 0 && showsContent(parseHtml(html.slice(0, cut)).body)) return true
  return showsContent(parseHtml(html).body)
}

export function parseHtml(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html')
}

// The exported form of rendered HTML: parsed, controls dropped, serialised again.
export function exportMarkup(html: string): string {
  const doc = parseHtml(html)
  dropPreviewControls(doc.body)
  return doc.body.innerHTML
}

// The rendered HTML inside the classes of the editor that drew it, so that the window's rules for
// it apply: the Markdown preview's root (in its light theme) or the rich-text editor's.
export function wrapForKind(kind: 'md' | 'qd', html: string): string {
  return kind === 'qd'
    ? `<div class="w-e-text-container"><div data-slate-editor="true">${html}</div></div>`
    : `<div class="md-editor md-editor-previewOnly" data-theme="light">${html}</div>`
}

// A diagram's labels are boxes sized to their text as the window measured it; another engine's
// font metrics can be a pixel wider, and the box would cut the last letter off.
export const DIAGRAM_LABEL_RULES = '.md-editor-mermaid svg foreignObject, .mermaid svg foreignObject { overflow: visible; }'
