// The shared read of a previewed or imported file: its bytes through the local-file endpoint,
// refused before reading when the file is larger than a preview may be.
import { getFileMeta } from '@/native/commands'
import { convertFileSrc } from '@/shell'

export const MAX_PREVIEW_BYTES = 32 * 1024 * 1024

// Exactly 32 MiB still previews.
export function tooLargeToPreview(size: number): boolean {
  return size > MAX_PREVIEW_BYTES
}

// Thrown when the file is over the limit; callers show their own text for it.
export class PreviewTooLargeError extends Error {
  constructor(readonly size: number) {
    super('too-large')
    this.name = 'PreviewTooLargeError'
  }
}

// The size comes from the file's metadata first, so that a huge file is never pulled into the
// page. When the metadata cannot be had (a folder never opened, for one), the endpoint decides:
// it refuses what it may not serve.
export async function readPreviewBytes(path: string): Promise<Uint8Array> {
  const size = await getFileMeta(path).then(
    (meta) => meta.size,
    () => null,
  )
  if (size !== null && tooLargeToPreview(size)) throw new PreviewTooLargeError(size)
  const res = await fetch(convertFileSrc(path))
  if (!res.ok) throw new Error(`读取失败（HTTP ${res.status}）`)
  const length = Number(res.headers.get('Content-Length'))
  if (Number.isFinite(length) && tooLargeToPreview(length)) throw new PreviewTooLargeError(length)
  const bytes = new Uint8Array(await res.arrayBuffer())
  if (tooLargeToPreview(bytes.byteLength)) throw new PreviewTooLargeError(bytes.byteLength)
  return bytes
}
