// A picture's type read from its own first bytes, never from its name or a label: the one check
// behind exports (only bytes that are pictures are embedded), imported Word pictures and pasted
// pictures without an extension.

export type PictureType = 'png' | 'jpg' | 'gif' | 'bmp' | 'webp' | 'svg'

const MIME: Record<PictureType, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  gif: 'image/gif',
  bmp: 'image/bmp',
  webp: 'image/webp',
  svg: 'image/svg+xml',
}

export const mimeOf = (type: PictureType): string => MIME[type]

const startsWith = (b: Uint8Array, sig: readonly number[], at = 0) => sig.every((v, i) => b[at + i] === v)
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0))

// An SVG is text whose root element is <svg>: after a byte-order mark, white space, an XML
// declaration, comments and a document type, the first tag must be <svg.
function isSvgText(b: Uint8Array): boolean {
  if (b.includes(0)) return false
  let text = new TextDecoder().decode(b.subarray(0, 4096)).replace(/^\uFEFF/, '')
  for (;;) {
    const rest = text.replace(/^\s+/, '')
    const skipped = rest.replace(/^<\?xml[\s\S]*?\?>/i, '').replace(/^<!--[\s\S]*?-->/, '').replace(/^<!DOCTYPE\s+svg\b[^>]*>/i, '')
    if (skipped === rest) return /^<svg[\s>/]/i.test(rest)
    text = skipped
  }
}

// The picture type the bytes' own signature names, else null.
export function pictureTypeOfBytes(b: Uint8Array): PictureType | null {
  if (startsWith(b, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'png'
  if (startsWith(b, [0xff, 0xd8, 0xff])) return 'jpg'
  if (startsWith(b, ascii('GIF87a')) || startsWith(b, ascii('GIF89a'))) return 'gif'
  // "BM" and a file size field that covers at least the headers.
  if (startsWith(b, ascii('BM')) && b.length >= 26) return 'bmp'
  if (startsWith(b, ascii('RIFF')) && startsWith(b, ascii('WEBP'), 8)) return 'webp'
  return isSvgText(b) ? 'svg' : null
}
