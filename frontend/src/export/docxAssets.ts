// Pictures for the export pages and the Word file: loaded from a data URL, the local-file
// endpoint or a folder-relative path, typed and measured from their own bytes. Only bytes whose
// own signature is a picture are ever embedded: a document naming its session file, a log or
// another document as a picture gets a failed picture, never those bytes in the export.
import { bytesToBase64 } from '@/lib/base64'
import { resolveRelativePath } from '@/lib/paths'
import { mimeOf, pictureTypeOfBytes, type PictureType } from '@/lib/pictureBytes'
import { svgSizeFromText } from '@/lib/svgSize'
import { convertFileSrc } from '@/shell'

export type { PictureType }

// What the HTML pages (standalone, print, long image) embed; a Word file takes no WebP.
export const PAGE_PICTURE_TYPES: readonly PictureType[] = ['png', 'jpg', 'gif', 'bmp', 'webp', 'svg']
export const WORD_PICTURE_TYPES = ['png', 'jpg', 'gif', 'bmp', 'svg'] as const satisfies readonly PictureType[]
export type WordPictureType = (typeof WORD_PICTURE_TYPES)[number]

export interface PictureRecord<T extends PictureType = PictureType> {
  data: Uint8Array
  type: T
  width?: number
  height?: number
}



export function bytesToDataUrl(bytes: Uint8Array, type: PictureType): string {
  return `data:${mimeOf(type)};base64,${bytesToBase64(bytes)}`
}

const u16be = (b: Uint8Array, i: number) => (b[i] << 8) | b[i + 1]
const u16le = (b: Uint8Array, i: number) => b[i] | (b[i + 1] << 8)
const u32be = (b: Uint8Array, i: number) => ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0
const i32le = (b: Uint8Array, i: number) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24)

function jpegSize(b: Uint8Array): { width: number; height: number } | null {
  let i = 2
  while (i < b.length) {
    while (i < b.length && b[i] !== 0xff) i++
    while (i < b.length && b[i] === 0xff) i++
    if (i >= b.length) return null
    const marker = b[i++]
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue
    if (marker === 0xd9 || marker === 0xda) return null
    if (i + 1 >= b.length) return null
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      // i points at the segment length: height at +3, width at +5 from here (+5 and +7 from FF).
      if (i + 6 >= b.length) return null
      return { height: u16be(b, i + 3), width: u16be(b, i + 5) }
    }
    i += u16be(b, i)
  }
  return null
}

export function pictureSize(b: Uint8Array, type: PictureType): { width: number; height: number } | null {
  if (type === 'svg') return svgSizeFromText(new TextDecoder().decode(b.subarray(0, 4096)))
  if (type === 'jpg') return jpegSize(b)
  if (type === 'png' && b.length >= 24 && b[0] === 137 && b[1] === 80 && b[2] === 78 && b[3] === 71)
    return { width: u32be(b, 16), height: u32be(b, 20) }
  if (type === 'gif' && b.length >= 10 && b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46) return { width: u16le(b, 6), height: u16le(b, 8) }
  if (type === 'bmp' && b.length >= 26 && b[0] === 0x42 && b[1] === 0x4d) return { width: Math.abs(i32le(b, 18)), height: Math.abs(i32le(b, 22)) }
  return null
}

function decodeDataUrl(src: string): { bytes: Uint8Array; mime: string } | null {
  const m = /^data:([^,;]*)((?:;[^,;]*)*?)(;base64)?,(.*)$/is.exec(src)
  if (!m || !m[4]) return null
  const payload = m[4]
  if (m[3]) return { bytes: Uint8Array.from(atob(payload.replace(/\s+/g, '')), (c) => c.charCodeAt(0)), mime: m[1] }
  return { bytes: new TextEncoder().encode(decodeURIComponent(payload)), mime: m[1] }
}

async function fetchBytes(url: string): Promise<Uint8Array | null> {
  const res = await fetch(url)
  if (!res.ok) return null
  return new Uint8Array(await res.arrayBuffer())
}

// The bytes as a picture of one of `accepted`, typed by their own signature; null otherwise.
function record<T extends PictureType>(data: Uint8Array, accepted: readonly T[]): PictureRecord<T> | null {
  const found = pictureTypeOfBytes(data)
  const type = accepted.find((t) => t === found)
  if (!type) return null
  const size = pictureSize(data, type)
  return size ? { data, type, width: size.width, height: size.height } : { data, type }
}

// The bytes of a picture address: a data URL, a local-file or web address, or a path relative
// to `baseDir` (resolved lexically there: no ".." reaches the endpoint address).
async function pictureBytes(src: string, baseDir?: string | null): Promise<Uint8Array | null> {
  if (/^data:/i.test(src)) return decodeDataUrl(src)?.bytes ?? null
  if (/^(asset:\/\/localhost\/|https?:\/\/)/i.test(src)) return fetchBytes(src)
  if (!baseDir || /^[a-z][a-z0-9+.-]*:/i.test(src)) return null
  const rest = src.replace(/^\.\//, '')
  if (!rest) return null
  let name = rest
  try {
    name = decodeURIComponent(rest)
  } catch {
    // An undecodable reference is taken as written.
  }
  return fetchBytes(convertFileSrc(name.startsWith('/') ? resolveRelativePath('/', name) : resolveRelativePath(baseDir, name)))
}

// The one picture loader of every export. Never throws: a picture that cannot be had, or whose
// bytes are not a picture of `accepted`, answers null.
export async function loadExportImage<T extends PictureType = PictureType>(
  source: string,
  baseDir?: string | null,
  accepted: readonly T[] = PAGE_PICTURE_TYPES as readonly T[],
): Promise<PictureRecord<T> | null> {
  try {
    const src = source.trim()
    if (!src) return null
    const bytes = await pictureBytes(src, baseDir)
    return bytes && bytes.length > 0 ? record(bytes, accepted) : null
  } catch {
    return null
  }
}
