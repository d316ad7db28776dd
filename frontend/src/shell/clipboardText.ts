// HTML and its plain text put on the system clipboard by the shell, which offers the same UTF-8
// text on every text target (WebKitGTK's own clipboard writes bare text/plain with escapes).
// False when there is no shell clipboard or it refused.
import { callHost } from './invoke'

export async function writeSystemClipboardText(html: string, text: string): Promise<boolean> {
  try {
    return (await callHost('clipboard_write_text', { html, text })) === true
  } catch {
    return false
  }
}
