import { afterEach, describe, expect, it, vi } from 'vitest'
import { Channel, convertFileSrc, currentWindow, getVersion, invoke, listen } from '@/shell'
import { requestOf } from '@/shell/bridge'
import { installFakeBridge } from '@/testing/testBridge'

afterEach(() => {
  delete window.__tvBridge
})

describe('invoke with large strings', () => {
  const big = '段落 "quoted" \\ text\n'.repeat(8000)

  it('sends large string arguments beside the text and small ones in it', async () => {
    let got: { text: string; strings?: string[] } | undefined
    window.__tvBridge = {
      post: async (text: string, strings?: string[]) => {
        got = { text, strings }
        return JSON.stringify({ ok: true, value: null })
      },
    }
    await invoke('write_file', { path: '/a', content: big, note: 'x'.repeat(10) })
    expect(JSON.parse(got!.text)).toEqual({ cmd: 'write_file', args: { path: '/a', note: 'xxxxxxxxxx' }, detached: ['content'] })
    expect(got!.strings).toEqual([big])
    await invoke('read_file', { path: '/a' })
    expect(JSON.parse(got!.text)).toEqual({ cmd: 'read_file', args: { path: '/a' } })
    expect(got!.strings).toEqual([])
  })

  it('sends a Uint8Array beside the text as Base64, named as bytes, whatever its size', async () => {
    const sent: { text: string; strings?: string[] }[] = []
    window.__tvBridge = {
      post: async (text: string, strings?: string[]) => {
        sent.push({ text, strings })
        return JSON.stringify({ ok: true, value: '/d/a.docx' })
      },
    }
    const bytes = Uint8Array.from({ length: 300 }, (_, i) => i % 256)
    await invoke('export_docx', { data: bytes, path: '/d/a' })
    await invoke('export_png', { data: new Uint8Array(0), path: '/d/b' })
    expect(JSON.parse(sent[0].text)).toEqual({
      cmd: 'export_docx',
      args: { path: '/d/a' },
      detached: ['data'],
      bytes: ['data'],
    })
    expect(sent[0].strings).toEqual([Buffer.from(bytes).toString('base64')])
    expect(requestOf(sent[0].text, sent[0].strings).args).toEqual({ path: '/d/a', data: Array.from(bytes) })
    expect(requestOf(sent[1].text, sent[1].strings).args).toEqual({ path: '/d/b', data: [] })
  })

  it('puts strings sent beside a reply back into its value', async () => {
    const replies: unknown[] = [
      [JSON.stringify({ ok: true, value: null, detached: [''] }), big],
      [JSON.stringify({ ok: true, value: { path: '/a', size: 3 }, detached: ['content'] }), big],
    ]
    window.__tvBridge = { post: async () => replies.shift() }
    await expect(invoke('bench')).resolves.toBe(big)
    await expect(invoke('read_file')).resolves.toEqual({ path: '/a', size: 3, content: big })
  })

  it('refuses a reply whose strings do not match its names', async () => {
    const replies: unknown[] = [
      [JSON.stringify({ ok: true, value: {}, detached: ['a', 'b'] }), big],
      [JSON.stringify({ ok: true, value: {} }), big],
    ]
    window.__tvBridge = { post: async () => replies.shift() }
    await expect(invoke('x')).rejects.toBe('the strings beside the text do not match its names')
    await expect(invoke('x')).rejects.toBe('the strings beside the text do not match its names')
  })
})

describe('invoke', () => {
  it('sends one command request and resolves with the value', async () => {
    const sent = installFakeBridge(async () => ({ ok: true, value: { n: 1 } }))
    await expect(invoke('read_file', { path: '/a' })).resolves.toEqual({ n: 1 })
    expect(sent).toEqual([{ cmd: 'read_file', args: { path: '/a' } }])
  })

  it('rejects with the host error exactly as sent: object or text', async () => {
    installFakeBridge(async (req) => ({
      ok: false,
      error: req.cmd === 'a' ? { code: 'NOT_FOUND', message: 'path not found: x' } : 'Command b not found',
    }))
    await expect(invoke('a')).rejects.toEqual({ code: 'NOT_FOUND', message: 'path not found: x' })
    await expect(invoke('b')).rejects.toBe('Command b not found')
  })

  it('rejects with a text when the bridge is missing or fails', async () => {
    await expect(invoke('x')).rejects.toBe('the host bridge is not available')
    window.__tvBridge = { post: () => Promise.reject(new Error('handler gone')) }
    await expect(invoke('x')).rejects.toBe('handler gone')
  })

  it('feeds a channel during its call and drops it afterwards', async () => {
    const got: unknown[] = []
    const channel = new Channel<number>((m) => got.push(m))
    let sentId = -1
    installFakeBridge(async (req) => {
      sentId = (req.args.onHit as { __tvChannel: number }).__tvChannel
      window.__tvShell!.channel(sentId, 1)
      window.__tvShell!.channel(sentId, 2)
      window.__tvShell!.channel(sentId + 1000, 99)
      return { ok: true, value: 2 }
    })
    await expect(invoke('search_in_files', { onHit: channel })).resolves.toBe(2)
    expect(sentId).toBe(channel.id)
    expect(got).toEqual([1, 2])
    window.__tvShell!.channel(sentId, 3)
    expect(got).toEqual([1, 2])
  })
})

describe('events', () => {
  it('delivers to every listener until unlistened; a throwing listener does not stop the others', () => {
    const a = vi.fn(() => {
      throw new Error('boom')
    })
    const b = vi.fn()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const offA = listen('open-file-args', a)
    const offB = listen('open-file-args', b)
    window.__tvShell!.emit('open-file-args', ['/x.md'])
    expect(a).toHaveBeenCalledWith(['/x.md'])
    expect(b).toHaveBeenCalledWith(['/x.md'])
    offA()
    offB()
    window.__tvShell!.emit('open-file-args', ['/y.md'])
    expect(b).toHaveBeenCalledTimes(1)
  })
})

describe('window', () => {
  const closeRequest = () => window.__tvShell!.emit('tv:window-close-requested', null)
  const settle = () => new Promise((r) => setTimeout(r, 0))

  it('turns the close guard on with the first handler and off with the last', async () => {
    const sent = installFakeBridge(async () => ({ ok: true, value: null }))
    const off1 = currentWindow().onCloseRequested(() => {})
    const off2 = currentWindow().onCloseRequested(() => {})
    off1()
    off2()
    await settle()
    expect(sent.map((r) => [r.cmd, r.args])).toEqual([
      ['window_set_close_guard', { on: true }],
      ['window_set_close_guard', { on: false }],
    ])
  })

  it('destroys the window on a close request unless a handler prevents it or fails', async () => {
    const sent = installFakeBridge(async () => ({ ok: true, value: null }))
    const destroys = () => sent.filter((r) => r.cmd === 'window_destroy').length
    vi.spyOn(console, 'error').mockImplementation(() => {})

    let mode: 'allow' | 'prevent' | 'fail' = 'allow'
    const off = currentWindow().onCloseRequested(async (e) => {
      await settle()
      if (mode === 'prevent') e.preventDefault()
      if (mode === 'fail') throw new Error('save failed')
    })
    closeRequest()
    await settle()
    await settle()
    expect(destroys()).toBe(1)

    mode = 'prevent'
    closeRequest()
    await settle()
    await settle()
    mode = 'fail'
    closeRequest()
    await settle()
    await settle()
    expect(destroys()).toBe(1)
    off()
  })

  it('passes window notifications to their handlers', () => {
    const resized = vi.fn()
    const focus = vi.fn()
    const drag = vi.fn()
    const offs = [
      currentWindow().onResized(resized),
      currentWindow().onFocusChanged(focus),
      currentWindow().onDragDropEvent(drag),
    ]
    window.__tvShell!.emit('tv:window-resized', { width: 900, height: 600 })
    window.__tvShell!.emit('tv:window-focus', false)
    window.__tvShell!.emit('tv:window-drag-drop', { type: 'drop', paths: ['/a'], position: { x: 1, y: 2 } })
    expect(resized).toHaveBeenCalledWith({ width: 900, height: 600 })
    expect(focus).toHaveBeenCalledWith(false)
    expect(drag).toHaveBeenCalledWith({ type: 'drop', paths: ['/a'], position: { x: 1, y: 2 } })
    offs.forEach((off) => off())
  })
})

describe('getVersion and convertFileSrc', () => {
  it('asks the shell for the version', async () => {
    const sent = installFakeBridge(async () => ({ ok: true, value: '0.7.7' }))
    await expect(getVersion()).resolves.toBe('0.7.7')
    expect(sent[0]).toMatchObject({ cmd: 'app_version' })
  })

  it.each([
    ['/home/u/a b/图.png', 'asset://localhost/home/u/a%20b/%E5%9B%BE.png'],
    ['/tmp/x#y?z%.md', 'asset://localhost/tmp/x%23y%3Fz%25.md'],
    ['C:\\docs\\a.png', 'asset://localhost/C%3A%5Cdocs%5Ca.png'],
  ])('%s -> %s', (path, url) => {
    expect(convertFileSrc(path)).toBe(url)
  })
})
