// Pictures of an imported Word file: stored in the assets folder beside the Word file when their
// type can be stored, else written into the document as data URLs. Either way they are counted.
import { savePastedImage } from '@/native'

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

// The address the document uses for one picture: the stored file's relative path, or a data
// URL when the type is not stored or storing fails.
export async function storeOrInline(
  wordPath: string,
  base64: string,
  type: string,
  contentType: string,
  stats: ImageStats,
): Promise<string> {
  if (STORED_IMAGE_TYPES.has(type)) {
    try {
      const saved = await savePastedImage(wordPath, base64, type)
      stats.saved += 1
      return saved.relPath
    } catch {
      // Inlined below: a picture never stops the conversion.
    }
  }
  stats.inline += 1
  return dataUrl(contentType, base64)
}

// mammoth's picture hook. mammoth asks for one picture after the other; storing them one by one
// would wait on every write in turn, so each picture gets a stand-in address at once and the
// stores run side by side; `resolve` puts the real addresses in.
export interface MammothImage {
  contentType: string
  readAsBase64String(): Promise<string>
}

const STAND_IN = /tv-picture-(\d+)\.pending/g

export class PictureStore {
  private readonly pending: Promise<string>[] = []

  constructor(
    private readonly wordPath: string,
    readonly stats: ImageStats,
  ) {}

  readonly hook = async (image: MammothImage): Promise<{ src: string }> => {
    const base64 = await image.readAsBase64String()
    const type = subtypeOf(image.contentType)
    const index = this.pending.push(storeOrInline(this.wordPath, base64, type, image.contentType, this.stats)) - 1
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
