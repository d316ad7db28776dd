// Pictures for the export pages and the Word file: loaded from a data URL, the local-file
// endpoint or a folder-relative path, typed and measured from their own bytes.
import { bytesToBase64 } from '@/lib/base64'
import { convertFileSrc } from '@/shell'

export type PictureType = 'png' | 'jpg' | 'gif' | 'bmp' | 'svg'

export interface PictureRecord {
  data: Uint8Array
  type: PictureType
  width?: number
  height?: number
}

const BY_EXT: Record<string, PictureType> = { png: 'png', jpg: 'jpg', jpeg: 'jpg', jpe: 'jpg', gif: 'gif', bmp: 'bmp', svg: 'svg' }

export function typeFromExtension(address: string): PictureType | null {
  const path = address.split(/[?#]/)[0]
  const name = path.slice(path.lastIndexOf('/') + 1)
  const dot = name.lastIndexOf('.')
  return dot >= 0 ? (BY_EXT[name.slice(dot + 1).toLowerCase()] ?? null) : null
}

export function typeFromMime(mime: string): PictureType | null {
  const m = mime.toLowerCase()
  if (m.includes('png')) return 'png'
  if (m.includes('jpeg') || m.includes('jpg')) return 'jpg'
  if (m.includes('gif')) return 'gif'
  if (m.includes('bmp')) return 'bmp'
  if (m.includes('svg')) return 'svg'
  return null
}

function typeFromBytes(b: Uint8Array): PictureType | null {
  if (b[0] === 0x89 && b[1] === 0x50) return 'png'
  if (b[0] === 0xff && b[1] === 0xd8) return 'jpg'
  if (b[0] === 0x47 && b[1] === 0x49) return 'gif'
  if (b[0] === 0x42 && b[1] === 0x4d) return 'bmp'
  if (new TextDecoder().decode(b.subarray(0, 256)).includes('<svg')) return 'svg'
  return null
}

// Width and height from the first svg start tag: plain numbers or px (a percentage is no size),
// else the viewBox's third and fourth numbers.
export function svgSizeFromText(text: string): { width: number; height: number } | null {
  const tag = /<svg\b[^>]*>/i.exec(text)?.[0]
  if (!tag) return null
  const attr = (name: string) => new RegExp(`\\s${name}\\s*=\\s*["']([^"']*)["']`, 'i').exec(tag)?.[1] ?? null
  const length = (name: string) => {
    const raw = attr(name)
    if (raw === null || raw.includes('%')) return 0
    const n = /^\s*([\d.]+)/.exec(raw)
    return n ? Number(n[1]) : 0
  }
  const width = length('width')
  const height = length('height')
  if (width > 0 && height > 0) return { width, height }
  const box = (attr('viewBox') ?? '').trim().split(/[\s,]+/).map(Number)
  if (box.length >= 4 && box[2] > 0 && box[3] > 0) return { width: box[2], height: box[3] }
  return null
}

const MIME: Record<PictureType, string> = { png: 'image/png', jpg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml' }

export const mimeOf = (type: PictureType): string => MIME[type]

export function bytesToDataUrl(bytes: Uint8Array, type: PictureType): string {
  return `data:${MIME[type]};base64,${bytesToBase64(bytes)}`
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

async function fetchBytes(url: string): Promise<{ bytes: Uint8Array; mime: string } | null> {
  const res = await fetch(url)
  if (!res.ok) return null
  return { bytes: new Uint8Array(await res.arrayBuffer()), mime: res.headers.get('content-type') ?? '' }
}

function record(data: Uint8Array, type: PictureType): PictureRecord {
  const size = pictureSize(data, type)
  return size ? { data, type, width: size.width, height: size.height } : { data, type }
}

// Never throws: a picture that cannot be had answers null.
export async function loadExportImage(source: string, baseDir?: string | null): Promise<PictureRecord | null> {
  try {
    const src = source.trim()
    if (!src) return null
    if (/^data:/i.test(src)) {
      const got = decodeDataUrl(src)
      if (!got) return null
      const type = typeFromMime(got.mime) ?? typeFromBytes(got.bytes)
      return type ? record(got.bytes, type) : null
    }
    if (/^(asset:\/\/localhost\/|https?:\/\/)/i.test(src)) {
      const got = await fetchBytes(src)
      if (!got) return null
      return record(got.bytes, typeFromMime(got.mime) ?? typeFromExtension(src) ?? 'png')
    }
    if (!baseDir || /^[a-z][a-z0-9+.-]*:/i.test(src)) return null
    const rest = src.replace(/^\.\//, '')
    if (!rest || rest.startsWith('..')) return null
    let name = rest
    try {
      name = decodeURIComponent(rest)
    } catch {
      // An undecodable reference is taken as written.
    }
    const path = name.startsWith('/') ? name : `${baseDir.replace(/\/+$/, '')}/${name}`
    const got = await fetchBytes(convertFileSrc(path))
    if (!got) return null
    return record(got.bytes, typeFromExtension(rest) ?? 'png')
  } catch {
    return null
  }
}
