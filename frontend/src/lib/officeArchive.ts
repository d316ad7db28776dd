// The guarded look at an office file kept as a ZIP archive (a Word file, a workbook) that comes
// before any library reads it, so that a small hostile file can neither fill the page's memory
// nor keep it busy:
// - the archive's declared sizes together may not pass 256 MiB or 100 times the file;
// - no part may inflate to more than it declares (the readers inflate whatever is there);
// - every local header must agree with the central directory's entry (name, sizes), and no
//   local entry may hide outside the listed ones: a reader that walks the local headers sees
//   what the guard saw;
// - no part, whatever its name, may declare an entity (nested entities keep an XML parser busy
//   for minutes: a reader may follow the relationships to a main part of any name), and no part
//   named as XML may hold a document type.
// A file that is no archive at all is left to the reader, which has its own error for it.

export const EXPANDED_LIMIT_BYTES = 256 * 1024 * 1024
export const EXPANSION_RATIO_LIMIT = 100

export type OfficeArchiveRefusal = 'too-large' | 'doctype' | 'mismatch'

export class OfficeArchiveError extends Error {
  constructor(readonly reason: OfficeArchiveRefusal) {
    super(`office archive refused: ${reason}`)
    this.name = 'OfficeArchiveError'
  }
}

interface ArchiveEntry {
  name: string
  nameBytes: Uint8Array
  flags: number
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

// The entries the central directory lists and where it starts, or null when the bytes hold no
// readable directory.
function centralDirectory(b: Uint8Array): { entries: ArchiveEntry[]; start: number } | null {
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
    const nameBytes = b.subarray(at + 46, at + 46 + nameLength)
    const entry: ArchiveEntry = {
      name: new TextDecoder().decode(nameBytes),
      nameBytes,
      flags: r.u16(at + 8),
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
  return { entries, start: offset }
}

const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((x, i) => x === b[i])

// The stored bytes of an entry behind its local header, and where they end; null when there is
// no local header; 'mismatch' when it names another part or declares other sizes than the
// central directory (sizes left to a data descriptor, as zeros, are not compared).
function storedBytes(b: Uint8Array, entry: ArchiveEntry): { bytes: Uint8Array; end: number } | 'mismatch' | null {
  const r = reader(b)
  const at = entry.localOffset
  if (r.u32(at) !== LOCAL_ENTRY) return null
  const nameLength = r.u16(at + 26)
  const extraLength = r.u16(at + 28)
  if (!sameBytes(b.subarray(at + 30, at + 30 + nameLength), entry.nameBytes)) return 'mismatch'
  let compressedSize = r.u32(at + 18)
  let size = r.u32(at + 22)
  for (let x = at + 30 + nameLength; x + 4 <= at + 30 + nameLength + extraLength; x += 4 + r.u16(x + 2)) {
    if (r.u16(x) !== 0x0001) continue
    let field = x + 4
    if (size === MAX_32) {
      size = r.u64(field)
      field += 8
    }
    if (compressedSize === MAX_32) compressedSize = r.u64(field)
  }
  const deferred = (entry.flags & 0x08) !== 0 && size === 0 && compressedSize === 0
  if (!deferred && (size !== entry.size || compressedSize !== entry.compressedSize)) return 'mismatch'
  const start = at + 30 + nameLength + extraLength
  return { bytes: b.subarray(start, start + entry.compressedSize), end: start + entry.compressedSize }
}

// Whether a local header stands anywhere outside the entries the directory lists (a part that a
// reader walking the local headers would take and the directory does not show).
function hidesLocalEntries(b: Uint8Array, covered: Array<[number, number]>, directoryStart: number): boolean {
  const r = reader(b)
  const sorted = [...covered].sort((x, y) => x[0] - y[0])
  let from = 0
  for (const [start, end] of [...sorted, [directoryStart, directoryStart] as [number, number]]) {
    for (let at = from; at + 4 <= Math.min(start, b.byteLength); at++) if (r.u32(at) === LOCAL_ENTRY) return true
    from = Math.max(from, end)
  }
  return false
}

const isXmlPart = (name: string) => /\.(xml|rels)$/i.test(name)
// Forbidden in every part: an entity declaration. Forbidden in parts named as XML: any document
// type (a picture's document type without declarations, as drawing programs write, is harmless).
const ENTITY = /<!entity/i
const ENTITY_OR_DOCTYPE = /<!(doctype|entity)/i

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
  const directory = centralDirectory(bytes)
  if (!directory) return
  const { entries } = directory
  const limit = Math.min(EXPANDED_LIMIT_BYTES, EXPANSION_RATIO_LIMIT * bytes.byteLength)
  const declared = entries.reduce((sum, e) => sum + e.size, 0)
  if (declared > limit) throw new OfficeArchiveError('too-large')
  const covered: Array<[number, number]> = []
  for (const entry of entries) {
    const stored = storedBytes(bytes, entry)
    if (stored === 'mismatch') throw new OfficeArchiveError('mismatch')
    if (!stored) continue
    covered.push([entry.localOffset, stored.end])
    const forbidden = isXmlPart(entry.name) ? ENTITY_OR_DOCTYPE : ENTITY
    // The text is scanned without NULs, so a UTF-16 part is read as its ASCII letters.
    const latin = new TextDecoder('latin1')
    let real = 0
    let tail = ''
    let refusal: OfficeArchiveRefusal | null = null
    await inflate(stored.bytes, entry.method, (chunk) => {
      real += chunk.byteLength
      if (real > entry.size) refusal = 'too-large'
      else {
        const text = tail + latin.decode(chunk, { stream: true }).replaceAll('\0', '')
        if (forbidden.test(text)) refusal = 'doctype'
        tail = text.slice(-16)
      }
      return refusal === null
    })
    if (refusal) throw new OfficeArchiveError(refusal)
  }
  if (hidesLocalEntries(bytes, covered, directory.start)) throw new OfficeArchiveError('mismatch')
}
