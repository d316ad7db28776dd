import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge } from '@/testing/testBridge'
import { MAX_PREVIEW_BYTES, PreviewTooLargeError, readPreviewBytes, tooLargeToPreview } from './previewBytes'

function hostWithMeta(meta: { size: number } | null) {
  return installFakeBridge(async (req) => {
    if (req.cmd !== 'get_file_meta') throw new Error(`unexpected ${req.cmd}`)
    if (!meta) return { ok: false, error: { code: 'PERMISSION_DENIED', message: 'denied' } }
    return { ok: true, value: { path: req.args.path, size: meta.size, mtimeMs: 1, isDir: false, isReadonly: false } }
  })
}

function stubFetch(status: number, body: Uint8Array<ArrayBuffer> = new Uint8Array()) {
  const fetchMock = vi.fn(async (_url: string) => new Response(status === 200 ? body : null, { status }))
  vi.stubGlobal('fetch', fetchMock)
  return fetchMock
}

afterEach(() => vi.unstubAllGlobals())

describe('tooLargeToPreview', () => {
  it.each([
    [MAX_PREVIEW_BYTES - 1, false],
    [MAX_PREVIEW_BYTES, false],
    [MAX_PREVIEW_BYTES + 1, true],
  ])('%i bytes → %s', (size, expected) => {
    expect(tooLargeToPreview(size)).toBe(expected)
  })
})

describe('readPreviewBytes', () => {
  it('reads the bytes through the local-file address of the path', async () => {
    hostWithMeta({ size: 3 })
    const fetchMock = stubFetch(200, new Uint8Array([1, 2, 3]))
    expect([...(await readPreviewBytes('/n/a b/x#1.docx'))]).toEqual([1, 2, 3])
    expect(fetchMock).toHaveBeenCalledWith('asset://localhost/n/a%20b/x%231.docx')
  })

  it('refuses a file over the limit without asking the endpoint for its bytes', async () => {
    hostWithMeta({ size: MAX_PREVIEW_BYTES + 1 })
    const fetchMock = stubFetch(200)
    await expect(readPreviewBytes('/n/big.pdf')).rejects.toBeInstanceOf(PreviewTooLargeError)
    expect(fetchMock).not.toHaveBeenCalled()
  })

  it('lets the endpoint refuse a path whose metadata cannot be had, with the status in the text', async () => {
    hostWithMeta(null)
    stubFetch(403)
    await expect(readPreviewBytes('/elsewhere/x.pdf')).rejects.toThrow('读取失败（HTTP 403）')
  })
})
