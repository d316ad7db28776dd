import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeBridge, isWindowOperation, type SentRequest } from '@/testing/testBridge'
import { useToastsStore } from '@/stores/toasts'
import { useTabsStore } from '@/stores/tabs'
import { useUpdateStore } from '@/update/updateStore'
import { vTip } from '@/ui/tip'
import UpdateButton from './UpdateButton.vue'

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown }

let sent: SentRequest[]
let replies: Record<string, Reply>
let wrapper: VueWrapper | undefined

beforeEach(() => {
  setActivePinia(createPinia())
  replies = {
    check_update: { ok: true, value: { latest: 'v0.8.0', url: 'https://rel/v0.8.0', downloadUrl: 'https://dl/app_amd64.deb' } },
    download_update: { ok: true, value: '/tmp/tovrin-update-a/app_amd64.deb' },
  }
  sent = installFakeBridge(async ({ cmd }) => {
    if (isWindowOperation(cmd)) return { ok: true, value: cmd === 'app_version' ? '0.7.7' : null }
    return replies[cmd] ?? { ok: true, value: null }
  })
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

async function mountButton() {
  wrapper = mount(UpdateButton, { attachTo: document.body, global: { directives: { tip: vTip } } })
  await flushPromises()
  return wrapper
}
const label = () => wrapper!.get('[data-tv-action="update"]').attributes('aria-label')
const commands = () => sent.filter((r) => !isWindowOperation(r.cmd)).map((r) => r.cmd)

describe('toolbar update button', () => {
  it('checks once when mounted and shows what it found', async () => {
    await mountButton()
    expect(commands()).toEqual(['check_update'])
    expect(label()).toBe('发现新版本 v0.8.0，点击下载')
    expect(wrapper!.find('.tv-upd-dot').exists()).toBe(true)
  })

  it.each([
    [{ downloadState: 'downloading', progress: { downloaded: 50, total: 200 } }, '正在下载更新 25%', '25'],
    [{ downloadState: 'downloading', progress: { downloaded: 999, total: 1000 } }, '正在下载更新 99%', '99'],
    [{ downloadState: 'downloading', progress: { downloaded: 50, total: 0 } }, '正在下载更新…', null],
    [{ downloadState: 'downloaded' }, '更新已下载，点击重启以应用', null],
    [{ downloadState: 'error' }, '更新下载失败，点击前往发布页', null],
    [{ state: 'uptodate' }, '已是最新 v0.7.7', null],
    [{ state: 'checking' }, '正在检查更新…', null],
    [{ state: 'error' }, '更新检查失败，点击前往发布页', null],
    [{ state: 'idle' }, '检查更新', null],
  ])('%j: tooltip %s, ring %s', async (patch, tip, ring) => {
    await mountButton()
    useUpdateStore().$patch(patch as never)
    await flushPromises()
    expect(label()).toBe(tip)
    const pct = wrapper!.find('.tv-upd-pct')
    expect(pct.exists() ? pct.text() : null).toBe(ring)
    // A failed check or download marks the face itself.
    const failed = tip.startsWith('更新检查失败') || tip.startsWith('更新下载失败')
    expect(wrapper!.get('button').classes('tv-upd--failed')).toBe(failed)
    expect(wrapper!.find('.tv-upd-failed').exists()).toBe(failed)
  })

  it('a check that fails at start marks the face with the failed state', async () => {
    replies.check_update = { ok: false, error: { code: 'IO_ERROR', message: '检查更新失败: offline' } }
    await mountButton()
    expect(label()).toBe('更新检查失败，点击前往发布页')
    expect(wrapper!.find('.tv-upd-failed').exists()).toBe(true)
  })

  it('a click after an up-to-date check says so; after a failed one opens the release page', async () => {
    replies.check_update = { ok: true, value: { latest: '0.7.7', url: 'https://rel/v0.7.7', downloadUrl: null } }
    await mountButton()
    await wrapper!.get('button').trigger('click')
    await flushPromises()
    expect(commands()).toEqual(['check_update', 'check_update'])
    expect(useToastsStore().items.map((i) => i.text)).toEqual(['已是最新版本 v0.7.7'])

    replies.check_update = { ok: false, error: { code: 'IO_ERROR', message: '检查更新失败: timed out' } }
    await wrapper!.get('button').trigger('click')
    await flushPromises()
    expect(sent.filter((r) => r.cmd === 'open_url').map((r) => r.args)).toEqual([{ url: 'https://rel/v0.7.7' }])
    // The failed check is said in a toast with the host's reason, not only on the face.
    expect(useToastsStore().items.map((i) => [i.text, i.kind])).toContainEqual(['检查更新失败: timed out', 'error'])
  })

  it('downloads on click, asks when ready, writes the session and then applies', async () => {
    useTabsStore()
    await mountButton()
    await wrapper!.get('button').trigger('click')
    await flushPromises()
    expect(commands()).toEqual(['check_update', 'download_update'])
    const dialog = document.querySelector('.tv-dialog')
    expect(dialog?.textContent).toContain('新版本 v0.8.0 已下载完成')

    const later = [...document.querySelectorAll<HTMLButtonElement>('.tv-dialog button')].find((b) => b.textContent?.trim() === '稍后')!
    later.click()
    await flushPromises()
    expect(document.querySelector('.tv-dialog')).toBeNull()
    await wrapper!.get('button').trigger('click')
    await flushPromises()
    const now = [...document.querySelectorAll<HTMLButtonElement>('.tv-dialog button')].find((b) => b.textContent?.trim() === '立即更新')!
    now.click()
    await flushPromises()
    expect(commands().slice(2)).toEqual(['set_session', 'apply_update'])
    expect(sent.find((r) => r.cmd === 'apply_update')?.args).toEqual({ installerPath: '/tmp/tovrin-update-a/app_amd64.deb' })
  })
})
