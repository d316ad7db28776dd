import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge } from '@/testing/testBridge'
import { usePictures } from './usePictures'

beforeEach(() => setActivePinia(createPinia()))

function setUp(docPath: string | null) {
  const host = { docPath: () => docPath, toast: vi.fn(), loaded: vi.fn() }
  return { host, pictures: usePictures(host) }
}

describe('pictures in the Markdown engine', () => {
  it('asks to save an untitled document first, and links what was stored beside a saved one', async () => {
    const untitled = setUp(null)
    const callback = vi.fn()
    await untitled.pictures.onUploadImg([new File([new Uint8Array([1])], 'a.png')], callback)
    expect(untitled.host.toast).toHaveBeenCalledTimes(1)
    expect(callback).not.toHaveBeenCalled()

    let n = 0
    installFakeBridge(async () =>
      ++n === 2 ? { ok: false, error: { code: 'IO', message: 'disk full' } } : { ok: true, value: { relPath: `./assets/img ${n}.png` } },
    )
    const saved = setUp('/d/a.md')
    const files = [1, 2, 3].map((b) => new File([new Uint8Array([b])], `${b}.png`))
    await saved.pictures.onUploadImg(files, callback)
    expect(callback).toHaveBeenCalledWith(['./assets/img%201.png', './assets/img%203.png'])
    expect(saved.host.toast).toHaveBeenCalledTimes(1)
    expect(saved.host.toast.mock.calls[0][0]).toContain('disk full')
  })

  it('marks a picture that fails to load, keeping an alt text the document gave', () => {
    const { pictures, host } = setUp('/d/a.md')
    const [bare, described] = ['', 'logo'].map((alt) => Object.assign(document.createElement('img'), { src: 'x.png', alt }))
    for (const img of [bare, described]) pictures.onImageError({ target: img } as unknown as Event)
    expect([bare, described].every((img) => img.classList.contains('tv-img-broken'))).toBe(true)
    expect(bare.alt).not.toBe('')
    expect(described.alt).toBe('logo')
    expect(bare.title).toContain('x.png')
    pictures.onImageLoad({ target: described } as unknown as Event)
    expect(host.loaded).toHaveBeenCalledTimes(1)
  })
})
