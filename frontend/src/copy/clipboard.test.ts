import { afterEach, describe, expect, it, vi } from 'vitest'
import { MAX_PREVIEW_BYTES } from '@/native/previewBytes'
import { installFakeBridge } from '@/testing/testBridge'
import { writeClipboardRich } from './clipboardRich'
import { copyImageToClipboard } from './copyImage'

// A clipboard item that keeps what it was made with, and a clipboard that records the writes.
class FakeItem {
  constructor(readonly data: Record<string, Blob | Promise<Blob>>) {}
}

function stubClipboard(write: (items: FakeItem[]) => Promise<void>) {
  const made: FakeItem[] = []
  vi.stubGlobal(
    'ClipboardItem',
    class extends FakeItem {
      constructor(data: Record<string, Blob | Promise<Blob>>) {
        super(data)
        made.push(this)
      }
    },
  )
  const writeMock = vi.fn(write)
  vi.stubGlobal('navigator', { ...navigator, clipboard: { write: writeMock } })
  return { made, writeMock }
}

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3])

function hostWithFile(size: number) {
  installFakeBridge(async (req) => ({
    ok: true,
    value: { path: req.args.path, size, mtimeMs: 1, isDir: false, isReadonly: false },
  }))
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  delete window.__tvBridge
})

describe('writeClipboardRich', () => {
  it('hands HTML and text to the shell, which offers the same text on every text target', async () => {
    const sent = installFakeBridge(async (req) => ({ ok: true, value: req.cmd === 'clipboard_write_text' }))
    const { made } = stubClipboard(async () => {})
    await writeClipboardRich('<p>第一页</p>', '第一页')
    expect(sent.map((r) => [r.cmd, r.args])).toEqual([['clipboard_write_text', { html: '<p>第一页</p>', text: '第一页' }]])
    expect(made).toHaveLength(0)
  })

  it('writes one item with the HTML and the plain text', async () => {
    const { made } = stubClipboard(async () => {})
    await writeClipboardRich('<p>a</p>', 'a')
    expect(made).toHaveLength(1)
    const data = made[0].data as Record<string, Blob>
    expect([await data['text/html'].text(), await data['text/plain'].text()]).toEqual(['<p>a</p>', 'a'])
  })

  it('falls back to the copy command, and fails with clipboard-unavailable when that is refused too', async () => {
    stubClipboard(async () => {
      throw new DOMException('refused', 'NotAllowedError')
    })
    const exec = vi.fn(() => true)
    document.execCommand = exec
    await writeClipboardRich('<p>a</p>', 'a')
    expect(exec).toHaveBeenCalledWith('copy')
    expect(document.body.querySelector('[contenteditable]')).toBeNull()
    exec.mockReturnValue(false)
    await expect(writeClipboardRich('<p>a</p>', 'a')).rejects.toThrow('clipboard-unavailable')
  })
})

describe('copyImageToClipboard', () => {
  it('makes the image item before anything is awaited and puts a real PNG on it byte for byte', async () => {
    hostWithFile(PNG.length)
    vi.stubGlobal('fetch', vi.fn(async () => new Response(PNG)))
    const { made, writeMock } = stubClipboard(async (items) => {
      await items[0].data['image/png']
    })
    // Named .webp on purpose: the bytes decide, not the name.
    const done = copyImageToClipboard('/pics/shot.webp')
    expect([made.length, writeMock.mock.calls.length]).toEqual([1, 1])
    await done
    const blob = await made[0].data['image/png']
    expect([blob.type, [...new Uint8Array(await blob.arrayBuffer())]]).toEqual(['image/png', [...PNG]])
  })

  it('refuses a file over 32 MiB before reading it, with the picture failure rather than the write', async () => {
    hostWithFile(MAX_PREVIEW_BYTES + 1)
    const fetchMock = vi.fn()
    vi.stubGlobal('fetch', fetchMock)
    stubClipboard(async (items) => {
      await Promise.resolve(items[0].data['image/png']).catch(() => {})
      throw new DOMException('refused', 'NotAllowedError')
    })
    await expect(copyImageToClipboard('/pics/huge.png')).rejects.toThrow('too-large')
    expect(fetchMock).not.toHaveBeenCalled()
  })

  it('without clipboard items says so', async () => {
    vi.stubGlobal('ClipboardItem', undefined)
    await expect(copyImageToClipboard('/pics/a.png')).rejects.toThrow('clipboard-item-unsupported')
  })
})
