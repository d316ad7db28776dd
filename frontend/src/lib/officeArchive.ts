// The guarded look at an office file kept as a ZIP archive (a Word file, a workbook) that comes
// before any library reads it, so that a small hostile file can neither fill the page's memory
// nor keep it busy:
// - the archive's declared sizes together may not pass 256 MiB or 100 times the file;
// - no part may inflate to more than it declares (the readers inflate whatever is there);
// - no XML part, whatever its name, may hold a document type or an entity declaration (nested
//   entities keep an XML parser busy for minutes).
// A file that is no archive at all is left to the reader, which has its own error for it.

export const EXPANDED_LIMIT_BYTES = 256 * 1024 * 1024
export const EXPANSION_RATIO_LIMIT = 100

export type OfficeArchiveRefusal = 'too-large' | 'doctype'

export class OfficeArchiveError extends Error {
  constructor(readonly reason: OfficeArchiveRefusal) {
    super(`office archive refused: ${reason}`)
    this.name = 'OfficeArchiveError'
  }
}

interface ArchiveEntry {
  name: string
  method: number
  compressedSize: number
  size: number
  localOffset: number
}

const EOCD = 0x06054b50
const EOCD64_LOCATOR = 0x07064b50
const EOCD64 = 0x06064b50
const CENTRAL_ENTRY = 0x02014b50
const LOCAL_ENTRY = 0x04034b50
const MAX_32 = 0xffffffff

function reader(b: Uint8Array) {
  const view = new DataView(b.buffer, b.byteOffset, b.byteLength)
  const inside = (at: number, n: number) => at >= 0 && at + n <= b.byteLength
  return {
    u16: (at: number) => (inside(at, 2) ? view.getUint16(at, true) : -1),
    u32: (at: number) => (inside(at, 4) ? view.getUint32(at, true) : -1),
    // Sizes beyond 2^53 are refused as far too large anyway.
    u64: (at: number) => (inside(at, 8) ? view.getUint32(at, true) + view.getUint32(at + 4, true) * 2 ** 32 : -1),
  }
}

// The entries the central directory lists (what the readers use), or null when the bytes hold
// no readable directory.
function centralDirectory(b: Uint8Array): ArchiveEntry[] | null {
  const r = reader(b)
  let end = -1
  for (let at = b.byteLength - 22; at >= Math.max(0, b.byteLength - 22 - 0xffff); at--) {
    if (r.u32(at) === EOCD) {
      end = at
      break
    }
  }
  if (end < 0) return null
  let count = r.u16(end + 10)
  let offset = r.u32(end + 16)
  if (count === 0xffff || offset === MAX_32) {
    const locator = end - 20
    if (r.u32(locator) !== EOCD64_LOCATOR) return null
    const end64 = r.u64(locator + 8)
    if (r.u32(end64) !== EOCD64) return null
    count = r.u64(end64 + 32)
    offset = r.u64(end64 + 48)
  }
  const entries: ArchiveEntry[] = []
  let at = offset
  for (let i = 0; i < count; i++) {
    if (r.u32(at) !== CENTRAL_ENTRY) return null
    const nameLength = r.u16(at + 28)
    const extraLength = r.u16(at + 30)
    const commentLength = r.u16(at + 32)
    const entry: ArchiveEntry = {
      name: new TextDecoder().decode(b.subarray(at + 46, at + 46 + nameLength)),
      method: r.u16(at + 10),
      compressedSize: r.u32(at + 20),
      size: r.u32(at + 24),
      localOffset: r.u32(at + 42),
    }
    // ZIP64 values stand in the extra field, in this order, for each field that is all ones.
    for (let x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength; x += 4 + r.u16(x + 2)) {
      if (r.u16(x) !== 0x0001) continue
      let field = x + 4
      for (const key of ['size', 'compressedSize', 'localOffset'] as const) {
        if (entry[key] !== MAX_32) continue
        entry[key] = r.u64(field)
        field += 8
      }
    }
    if (entry.size < 0 || entry.compressedSize < 0 || entry.localOffset < 0) return null
    entries.push(entry)
    at += 46 + nameLength + extraLength + commentLength
  }
  return entries
}

// The stored bytes of an entry, behind its local header.
function storedBytes(b: Uint8Array, entry: ArchiveEntry): Uint8Array | null {
  const r = reader(b)
  const at = entry.localOffset
  if (r.u32(at) !== LOCAL_ENTRY) return null
  const start = at + 30 + r.u16(at + 26) + r.u16(at + 28)
  return b.subarray(start, start + entry.compressedSize)
}

const isXmlPart = (name: string) => /\.(xml|rels)$/i.test(name)
// Markup the readers show or embed and never parse as XML: pictures and HTML pieces.
const isOtherMarkup = (name: string) => /\.(svg|html?)$/i.test(name)
const FORBIDDEN = /<!(doctype|entity)/i
// A part is XML by its name or, under any other name the relationships may point a reader to,
// by its first character (after a byte-order mark or blanks).
const startsAsMarkup = (text: string) => /^[\ufeff\u00ef\u00bb\u00bf\u00fe\u00ff\s]*</.test(text)

// Feeds the inflated bytes of one part through `take` (false stops early). A stream error ends
// the part: what came before it is all a reader could get from it too.
async function inflate(bytes: Uint8Array, method: number, take: (chunk: Uint8Array) => boolean): Promise<void> {
  if (method === 0) {
    take(bytes)
    return
  }
  if (method !== 8) return // the readers refuse other methods themselves
  const input = new ReadableStream<BufferSource>({
    start(controller) {
      controller.enqueue(bytes as Uint8Array<ArrayBuffer>)
      controller.close()
    },
  })
  const stream = input.pipeThrough(new DecompressionStream('deflate-raw'))
  const source = stream.getReader()
  try {
    for (;;) {
      const { done, value } = await source.read()
      if (done) return
      if (!take(value)) {
        await source.cancel().catch(() => undefined)
        return
      }
    }
  } catch {
    // A damaged stream: see above.
  }
}

// Refuses with OfficeArchiveError what the readers must not be given; answers when the archive
// may be read (or is no archive, for the reader to say so).
export async function checkOfficeArchive(bytes: Uint8Array): Promise<void> {
  const entries = centralDirectory(bytes)
  if (!entries) return
  const limit = Math.min(EXPANDED_LIMIT_BYTES, EXPANSION_RATIO_LIMIT * bytes.byteLength)
  const declared = entries.reduce((sum, e) => sum + e.size, 0)
  if (declared > limit) throw new OfficeArchiveError('too-large')
  for (const entry of entries) {
    const stored = storedBytes(bytes, entry)
    if (!stored) continue
    let scan: boolean | null = isXmlPart(entry.name) ? true : isOtherMarkup(entry.name) ? false : null
    // The text is scanned without NULs, so a UTF-16 part is read as its ASCII letters.
    const latin = new TextDecoder('latin1')
    let real = 0
    let tail = ''
    let refusal: OfficeArchiveRefusal | null = null
    await inflate(stored, entry.method, (chunk) => {
      real += chunk.byteLength
      if (real > entry.size) refusal = 'too-large'
      else if (scan !== false) {
        const text = tail + latin.decode(chunk, { stream: true }).replaceAll('\0', '')
        if (scan === null && text.length > 0) scan = startsAsMarkup(text)
        if (scan && FORBIDDEN.test(text)) refusal = 'doctype'
        tail = text.slice(-16)
      }
      return refusal === null
    })
    if (refusal) throw new OfficeArchiveError(refusal)
  }
}
