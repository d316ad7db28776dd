// Puts HTML with its plain text on the clipboard: through the shell, which gives every text
// target the same text; else one clipboard item holding both; else a hidden editable element
// and the browser's copy command (which carries the page's computed fonts, so it stays the
// fallback).
import { writeSystemClipboardText } from '@/shell'

export const CLIPBOARD_UNAVAILABLE = 'clipboard-unavailable'

async function writeItem(html: string, text: string): Promise<boolean> {
  if (typeof ClipboardItem === 'undefined' || typeof navigator.clipboard?.write !== 'function') return false
  try {
    await navigator.clipboard.write([
      new ClipboardItem({
        'text/html': new Blob([html], { type: 'text/html' }),
        'text/plain': new Blob([text], { type: 'text/plain' }),
      }),
    ])
    return true
  } catch {
    return false
  }
}

function copyThroughEditable(html: string): boolean {
  const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null
  const box = document.createElement('div')
  box.contentEditable = 'true'
  box.setAttribute('aria-hidden', 'true')
  Object.assign(box.style, {
    position: 'fixed',
    left: '-9999px',
    top: '0',
    width: '1px',
    height: '1px',
    overflow: 'hidden',
    clipPath: 'inset(50%)',
    opacity: '0',
  })
  box.innerHTML = html
  document.body.appendChild(box)
  const selection = window.getSelection()
  let copied = false
  try {
    const range = document.createRange()
    range.selectNodeContents(box)
    selection?.removeAllRanges()
    selection?.addRange(range)
    copied = document.execCommand('copy')
  } catch {
    copied = false
  } finally {
    box.remove()
    selection?.removeAllRanges()
    previous?.focus()
  }
  return copied
}

export async function writeClipboardRich(html: string, text: string): Promise<void> {
  if (await writeSystemClipboardText(html, text)) return
  if (await writeItem(html, text)) return
  if (!copyThroughEditable(html)) throw new Error(CLIPBOARD_UNAVAILABLE)
}
