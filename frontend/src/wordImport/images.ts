// Pictures of an imported Word file: stored in the assets folder beside the Word file when their
// type can be stored, else written into the document as data URLs. Either way they are counted.
import { parentPath } from '@/lib/paths'
import { mimeOf, pictureTypeOfBytes } from '@/lib/pictureBytes'
import { browseDirs, savePastedImage } from '@/native'
import { readPreviewBytes } from '@/native/previewBytes'

export const STORED_IMAGE_TYPES: ReadonlySet<string> = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp'])

export interface ImageStats {
  saved: number
  inline: number
}

export function newImageStats(): ImageStats {
  return { saved: 0, inline: 0 }
}

// The MIME subtype, before any ";" and lowercased: "image/x-emf" gives "x-emf".
export function subtypeOf(contentType: string): string {
  return (contentType.split(';')[0].split('/')[1] ?? '').trim().toLowerCase()
}

// The content type comes from the Word file: anything but a plain type/subtype is written as PNG.
export function dataUrl(contentType: string, base64: string): string {
  const type = /^[\w.+-]+\/[\w.+-]+$/.test(contentType) ? contentType : 'image/png'
  return `data:${type};base64,${base64}`
}

// The type a picture is stored as, by its first bytes (a Word file may label a picture
// application/octet-stream, or wrongly); null when the bytes name no picture type.
export function storedTypeOfBytes(bytes: Uint8Array): { type: string; contentType: string } | null {
  const type = pictureTypeOfBytes(bytes)
  return type ? { type: type === 'jpg' ? 'jpeg' : type, contentType: mimeOf(type) } : null
}

function bytesOf(base64: string): Uint8Array {
  return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))
}

const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((x, i) => x === b[i])
const sameType = (a: string, b: string) => a === b || (/^jpe?g$/.test(a) && /^jpe?g$/.test(b))
const STORED_NAME = /^img-[0-9a-f]{32}\.([a-z]+)$/

// Pictures stored beside the Word file by earlier imports: a picture with the same bytes is
// linked again rather than stored once more. The folder is listed once, each candidate of the
// same type read once.
class EarlierPictures {
  private listing: Promise<{ name: string; path: string }[]> | null = null
  private readonly read = new Map<string, Promise<Uint8Array | null>>()

  constructor(private readonly folder: string) {}

  async find(bytes: Uint8Array, type: string): Promise<string | null> {
    this.listing ??= browseDirs(`${this.folder}/assets`, true).then(
      (result) => result.files.filter((f) => STORED_NAME.test(f.name)),
      () => [],
    )
    for (const file of await this.listing) {
      if (!sameType(STORED_NAME.exec(file.name)![1], type)) continue
      let stored = this.read.get(file.path)
      if (!stored) {
        stored = readPreviewBytes(file.path).catch(() => null)
        this.read.set(file.path, stored)
      }
      const existing = await stored
      if (existing && sameBytes(existing, bytes)) return `./assets/${file.name}`
    }
    return null
  }
}

// The pictures of one import. Each distinct picture is counted once and stored once: in the
// assets folder beside the Word file when its type (by its bytes, else by its label) can be
// stored, reusing a stored file with the same bytes; else, or when storing fails, written into
// the document as a data URL.
//
// mammoth asks for one picture after the other; storing them one by one would wait on every
// write in turn, so its hook gives each picture a stand-in address at once and the stores run
// side by side; `resolve` puts the real addresses in.
export interface MammothImage {
  contentType: string
  readAsBase64String(): Promise<string>
}

const STAND_IN = /tv-picture-(\d+)\.pending/g

export class PictureStore {
  private readonly pending: Promise<string>[] = []
  private readonly byContent = new Map<string, Promise<string>>()
  private readonly earlier: EarlierPictures | null

  constructor(
    private readonly wordPath: string,
    readonly stats: ImageStats,
  ) {
    const folder = parentPath(wordPath)
    this.earlier = folder ? new EarlierPictures(folder) : null
  }

  // The address the document uses for one picture.
  store(base64: string, contentType: string): Promise<string> {
    let address = this.byContent.get(base64)
    if (!address) {
      address = this.storeOnce(base64, contentType)
      this.byContent.set(base64, address)
    }
    return address
  }

  private async storeOnce(base64: string, label: string): Promise<string> {
    const bytes = bytesOf(base64)
    const byBytes = storedTypeOfBytes(bytes)
    const type = byBytes?.type ?? subtypeOf(label)
    const contentType = byBytes?.contentType ?? label
    if (STORED_IMAGE_TYPES.has(type)) {
      try {
        const address = (await this.earlier?.find(bytes, type)) ?? (await savePastedImage(this.wordPath, base64, type)).relPath
        this.stats.saved += 1
        return address
      } catch {
        // Inlined below: a picture never stops the conversion.
      }
    }
    this.stats.inline += 1
    return dataUrl(contentType, base64)
  }

  readonly hook = async (image: MammothImage): Promise<{ src: string }> => {
    const base64 = await image.readAsBase64String()
    const index = this.pending.push(this.store(base64, image.contentType)) - 1
    return { src: `tv-picture-${index}.pending` }
  }

  async resolve(text: string): Promise<string> {
    const sources = await Promise.all(this.pending)
    return text.replace(STAND_IN, (whole, index: string) => sources[Number(index)] ?? whole)
  }
}

// The folder `to` as seen from the folder `from` (both absolute, "/"-separated): "" for the same
// folder, else a path of ".." and names.
export function relativeFolder(from: string, to: string): string {
  const a = from.split('/').filter(Boolean)
  const b = to.split('/').filter(Boolean)
  let common = 0
  while (common < a.length && common < b.length && a[common] === b[common]) common += 1
  return [...Array<string>(a.length - common).fill('..'), ...b.slice(common)].join('/')
}

const STORED_REF = /\.\/assets\/(img-[0-9a-f]{32}\.[a-z]+)/g

// Pictures are stored beside the Word file; a document saved in another folder refers to them
// from there. Spaces and parentheses are escaped so the path also holds inside a Markdown link.
export function rebaseAssetRefs(text: string, wordFolder: string, targetFolder: string): string {
  const rel = relativeFolder(targetFolder, wordFolder)
  if (!rel) return text
  const prefix = rel.replace(/[ ()<>"&]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase())
  return text.replace(STORED_REF, (_m, name: string) => `${prefix}/assets/${name}`)
}
