import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { installFakeBridge, isWindowOperation, type SentRequest } from '@/testing/testBridge'
import { useToastsStore } from '@/stores/toasts'
import { useUpdateStore, useUpdater } from './updateStore'

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown }

// A host whose update commands answer what the test sets, each call held until released
// when `hold` names it.
function fakeUpdateHost(version = '0.7.9') {
  const replies: Record<string, Reply> = {
    check_update: { ok: true, value: { latest: 'v0.7.10', url: 'https://rel/v0.7.10', downloadUrl: 'https://dl/app.AppImage' } },
    download_update: { ok: true, value: '/tmp/tovrin-update-x/app.AppImage' },
  }
  const holds = new Map<string, () => void>()
  const hold = (cmd: string) => {
    let release = () => {}
    const gate = new Promise<void>((r) => (release = r))
    holds.set(cmd, release)
    return gate
  }
  const gates = new Map<string, Promise<void>>()
  const sent: SentRequest[] = installFakeBridge(async (req) => {
    if (isWindowOperation(req.cmd)) return { ok: true, value: version }
    await gates.get(req.cmd)
    return replies[req.cmd] ?? { ok: false, error: `Command ${req.cmd} not found` }
  })
  return {
    replies,
    calls: (cmd: string) => sent.filter((r) => r.cmd === cmd),
    hold: (cmd: string) => gates.set(cmd, hold(cmd)),
    release: (cmd: string) => {
      gates.delete(cmd)
      holds.get(cmd)?.()
    },
  }
}

const emitProgress = (downloaded: number, total: number) =>
  window.__tvShell!.emit('update-progress', { downloaded, total })

describe('update state', () => {
  beforeEach(() => setActivePinia(createPinia()))
  afterEach(() => {
    delete window.__tvBridge
  })

  it('shares a running check, caches its result and asks again only when forced', async () => {
    const host = fakeUpdateHost()
    const updater = useUpdateStore()
    host.hold('check_update')
    const first = updater.check()
    const second = updater.check()
    await new Promise((r) => setTimeout(r, 0))
    expect(updater.state).toBe('checking')
    host.release('check_update')
    await Promise.all([first, second])
    expect(host.calls('check_update')).toHaveLength(1)
    expect(updater.state).toBe('available')
    expect(updater.currentVersion).toBe('0.7.9')
    expect(updater.latestVersion).toBe('0.7.10')
    expect(updater.releaseUrl).toBe('https://rel/v0.7.10')
    expect(updater.downloadUrl).toBe('https://dl/app.AppImage')

    await updater.check()
    expect(host.calls('check_update')).toHaveLength(1)

    host.replies.check_update = { ok: true, value: { latest: '0.7.9', url: '', downloadUrl: null } }
    await updater.check(true)
    expect(host.calls('check_update')).toHaveLength(2)
    expect(updater.state).toBe('uptodate')
    expect(updater.downloadUrl).toBeNull()
  })

  it('a failed check is the error state and a later forced check can recover', async () => {
    const host = fakeUpdateHost()
    host.replies.check_update = { ok: false, error: { code: 'IO_ERROR', message: '检查更新失败: timeout' } }
    const updater = useUpdateStore()
    await updater.check()
    expect(updater.state).toBe('error')
    host.replies.check_update = { ok: true, value: { latest: '0.7.9', url: 'https://rel', downloadUrl: null } }
    await updater.check(true)
    expect(updater.state).toBe('uptodate')
  })

  it('downloads with progress from the host events and keeps the installer path', async () => {
    const host = fakeUpdateHost()
    const updater = useUpdateStore()
    await updater.check()
    host.hold('download_update')
    const download = updater.startDownload()
    expect(updater.downloadState).toBe('downloading')
    expect(updater.progress).toEqual({ downloaded: 0, total: 0 })
    emitProgress(100, 400)
    expect(updater.progress).toEqual({ downloaded: 100, total: 400 })
    void updater.startDownload()
    host.release('download_update')
    await download
    expect(host.calls('download_update').map((r) => r.args)).toEqual([{ downloadUrl: 'https://dl/app.AppImage' }])
    expect(updater.downloadState).toBe('downloaded')
    expect(updater.downloadedPath).toBe('/tmp/tovrin-update-x/app.AppImage')
    expect(updater.progress).toBeNull()
    emitProgress(400, 400)
    expect(updater.progress).toBeNull()

    await updater.applyUpdate()
    expect(host.calls('apply_update').map((r) => r.args)).toEqual([{ installerPath: '/tmp/tovrin-update-x/app.AppImage' }])
  })

  it('keeps the host text of a failed download or hand-off', async () => {
    const host = fakeUpdateHost()
    const updater = useUpdateStore()
    await updater.check()
    host.replies.download_update = { ok: false, error: { code: 'IO_ERROR', message: '下载中断: too large' } }
    await updater.startDownload()
    expect(updater.downloadState).toBe('error')
    expect(updater.downloadError).toBe('下载中断: too large')
    expect(updater.progress).toBeNull()

    host.replies.download_update = { ok: true, value: '/tmp/p/app.AppImage' }
    await updater.startDownload()
    const refusal = '当前程序不是由安装包或 AppImage 安装的（例如从构建目录运行），不支持应用内更新，请前往发布页下载新版本'
    host.replies.apply_update = { ok: false, error: { code: 'UNSUPPORTED', message: `unsupported operation: ${refusal}` } }
    await updater.applyUpdate()
    expect(updater.downloadState).toBe('error')
    expect(updater.downloadError).toBe(refusal)
    // A refused install says why, in the host's words.
    expect(useToastsStore().items.map((i) => [i.text, i.kind])).toEqual([[refusal, 'error']])
  })

  it('does not download without an installer address', async () => {
    const host = fakeUpdateHost()
    host.replies.check_update = { ok: true, value: { latest: '0.8.0', url: 'https://rel', downloadUrl: null } }
    const updater = useUpdateStore()
    await updater.check()
    expect(updater.state).toBe('available')
    await updater.startDownload()
    expect(updater.downloadState).toBe('idle')
    expect(host.calls('download_update')).toHaveLength(0)
  })

  it('every mounted user shares one unforced check', async () => {
    const host = fakeUpdateHost()
    const User = defineComponent({
      setup() {
        const updater = useUpdater()
        return () => h('span', updater.state)
      },
    })
    const pinia = createPinia()
    const a = mount(User, { global: { plugins: [pinia] } })
    const b = mount(User, { global: { plugins: [pinia] } })
    await new Promise((r) => setTimeout(r, 0))
    await nextTick()
    expect(host.calls('check_update')).toHaveLength(1)
    expect(a.text()).toBe('available')
    expect(b.text()).toBe('available')
  })
})
