// Puts a picture file on the clipboard as PNG. The clipboard item is made at once, inside the
// user's click, with a promise of the picture: an image item written after an await is refused.
import { readPreviewBytes } from '@/native/previewBytes'

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]

export function isPng(bytes: Uint8Array): boolean {
  return PNG_SIGNATURE.every((b, i) => bytes[i] === b)
}

const MIME_BY_EXTENSION: Record<string, string> = {
  svg: 'image/svg+xml',
  webp: 'image/webp',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  bmp: 'image/bmp',
  ico: 'image/x-icon',
  avif: 'image/avif',
}

function mimeOf(path: string): string {
  const ext = path.slice(path.lastIndexOf('.') + 1).toLowerCase()
  return MIME_BY_EXTENSION[ext] ?? 'application/octet-stream'
}

function decode(blob: Blob): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(blob)
    const img = new Image()
    img.onload = () => {
      URL.revokeObjectURL(url)
      if (img.naturalWidth > 0 && img.naturalHeight > 0) resolve(img)
      else reject(new Error('decode-failed'))
    }
    img.onerror = () => {
      URL.revokeObjectURL(url)
      reject(new Error('decode-failed'))
    }
    img.src = url
  })
}

// The bytes as a PNG: a real PNG as it is, anything else decoded, drawn and encoded.
export async function pngBlobOf(bytes: Uint8Array, path: string): Promise<Blob> {
  if (isPng(bytes)) return new Blob([bytes as BlobPart], { type: 'image/png' })
  const img = await decode(new Blob([bytes as BlobPart], { type: mimeOf(path) }))
  const canvas = document.createElement('canvas')
  canvas.width = img.naturalWidth
  canvas.height = img.naturalHeight
  const ctx = canvas.getContext('2d')
  if (!ctx) throw new Error('canvas-unavailable')
  ctx.drawImage(img, 0, 0)
  const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'))
  if (!png) throw new Error('png-encode-failed')
  return png
}

// Call from the click itself, before any await. Rejects with one of the error words or the read
// error of the shared bytes reader ("too-large" over 32 MiB, refused before reading).
export function copyImageToClipboard(path: string): Promise<void> {
  if (typeof ClipboardItem === 'undefined' || typeof navigator.clipboard?.write !== 'function') {
    return Promise.reject(new Error('clipboard-item-unsupported'))
  }
  const png = readPreviewBytes(path).then((bytes) => pngBlobOf(bytes, path))
  // The write's own refusal must not hide the picture's failure, which carries the reason.
  return navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]).catch(async (e: unknown) => {
    await png
    throw e
  })
}
