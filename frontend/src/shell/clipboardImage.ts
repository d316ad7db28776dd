// The picture another program put on the system clipboard: WebKitGTK gives the page's paste
// event no data for it, so the shell reads it through GTK's clipboard, as PNG.
import { callHost } from './invoke'

export async function systemClipboardImage(): Promise<File | null> {
  const base64 = await callHost('clipboard_image')
  if (!base64) return null
  const binary = atob(base64)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return new File([bytes], 'clipboard.png', { type: 'image/png' })
}
