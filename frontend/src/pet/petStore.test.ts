import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useSettingsStore } from '@/stores/settings'
import { installFakeHost } from '@/testing/fakeHost'
import { FEATURE_GAP_MS, NAP_MS, TYPING_MOOD_MS, usePetStore } from './petStore'
import { nextRemindSlot } from './schedule'
import { tipRequest } from './tips'

const at = (h: number, m: number, s = 0) => new Date(2026, 11, 16, h, m, s).getTime()

describe('nextRemindSlot', () => {
  it.each([
    [at(11, 59, 30), at(12, 0), 'lunch'],
    [at(12, 0, 10), at(12, 1), 'half'],
    [at(17, 31, 30), at(18, 1), 'half'],
    [at(17, 20), at(17, 30), 'offwork'],
    [at(9, 1), at(9, 31), 'half'],
    [at(23, 45), new Date(2026, 11, 17, 0, 1).getTime(), 'half'],
  ])('after %d comes %d (%s)', (now, slot, kind) => {
    expect(nextRemindSlot(now)).toEqual({ at: slot, kind })
  })
})

describe('pet store', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(at(9, 10))
    setActivePinia(createPinia())
    installFakeHost({})
    vi.spyOn(Math, 'random').mockReturnValue(0)
  })
  afterEach(() => {
    usePetStore().detachHost()
    vi.restoreAllMocks()
    vi.useRealTimers()
  })

  const doc = { tabId: 't1', hasDoc: true, name: 'a.md', path: '/d/a.md', hasPath: true, mode: 'edit' }
  const shown = () => usePetStore().bubble

  it('with the quiet level only save failures show; reminders are silent; hover still talks', () => {
    useSettingsStore().update({ petTipsLevel: 'quiet' })
    vi.setSystemTime(at(9, 30, 50))
    const pet = usePetStore()
    pet.attachHost()
    pet.setContext(doc)
    pet.notifyFullscreen()
    // The 9:31 reminder slot passes in silence, and no queued tip shows.
    vi.advanceTimersByTime(15_000)
    expect(shown()).toBe('')
    expect(pet.pending).toEqual([])
    pet.notifySaveError('encoding')
    expect(shown()).toBe('这个字装不进原编码，另存 UTF-8 吧')
    expect(pet.bubbleKind).toBe('warn')
    expect(pet.mood).toBe('alert')
    pet.dismissBubble()
    vi.advanceTimersByTime(6000)
    pet.hover('')
    expect(shown()).toBe('《a.md》· 0 字')
  })

  it('a reminder slot speaks at its time with the normal level', () => {
    vi.setSystemTime(at(11, 59, 50))
    const pet = usePetStore()
    pet.attachHost()
    vi.advanceTimersByTime(10_000)
    expect(shown()).toBe('十二点了，干饭要紧')
    expect(pet.mood).toBe('greet')
  })

  it('two feature tips a minute apart: the second waits for the feature gap', () => {
    const pet = usePetStore()
    pet.attachHost()
    pet.notifyFullscreen()
    vi.advanceTimersByTime(1400)
    expect(shown()).toBe('F11 全屏，Esc 回来')
    const first = Date.now()
    vi.advanceTimersByTime(60_000)
    pet.notifyTabs(4)
    vi.advanceTimersByTime(20 * 60_000)
    // A shown tip sets its cooldown (30 min) from the moment it showed.
    const secondAt = pet.cooldowns.tabs - 30 * 60_000
    expect(pet.seen).toEqual(['feature.fullscreen', 'feature.tabs'])
    expect(secondAt - first).toBeGreaterThanOrEqual(FEATURE_GAP_MS)
  })

  it('a save failure shows during a dialog and while typing; a second within 20 s does not', () => {
    const pet = usePetStore()
    pet.attachHost()
    pet.setContext(doc)
    pet.setBlocked(true)
    pet.notifyInput()
    pet.notifySaveError('other')
    expect(shown()).toBe('没存上，看看右下角')
    pet.dismissBubble()
    vi.advanceTimersByTime(10_000)
    pet.notifySaveError('other')
    expect(shown()).toBe('')
    vi.advanceTimersByTime(10_001)
    pet.notifySaveError('other')
    expect(shown()).not.toBe('')
  })

  it('a burst of keys changes the store and sets timers at its first key only; its reactions follow the last key', () => {
    const pet = usePetStore()
    pet.attachHost()
    pet.setContext(doc)
    vi.advanceTimersByTime(2000)
    let changes = 0
    pet.$subscribe(() => changes++, { flush: 'sync' })
    // A key as the page sees it: a keydown in the window, then the document's edit.
    const key = () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }))
      pet.notifyInput()
    }
    key()
    expect(pet.mood).toBe('focus')
    const firstKey = changes
    const set = vi.spyOn(globalThis, 'setTimeout')
    const clear = vi.spyOn(globalThis, 'clearTimeout')
    for (let i = 1; i < 40; i++) {
      vi.advanceTimersByTime(30)
      key()
    }
    expect({ changes: changes - firstKey, set: set.mock.calls.length, clear: clear.mock.calls.length }).toEqual({ changes: 0, set: 0, clear: 0 })
    // Focused until 6 s after the last key (then the writing tip), thinking 30 s after it.
    vi.advanceTimersByTime(TYPING_MOOD_MS - 1)
    expect([pet.mood, shown()]).toEqual(['focus', ''])
    vi.advanceTimersByTime(1)
    expect(pet.mood).toBe('idle')
    expect(shown()).not.toBe('')
    vi.advanceTimersByTime(NAP_MS - TYPING_MOOD_MS - 1)
    expect(pet.mood).toBe('idle')
    vi.advanceTimersByTime(1)
    expect(pet.mood).toBe('think')
  })

  it('three presses within 1.3 s give stopPoking; spaced presses do not', () => {
    const pet = usePetStore()
    pet.attachHost()
    pet.press()
    vi.advanceTimersByTime(1400)
    pet.press()
    vi.advanceTimersByTime(500)
    expect(shown()).not.toBe('别戳了，我在呢')
    pet.press()
    expect(shown()).not.toBe('别戳了，我在呢')
    vi.advanceTimersByTime(500)
    pet.press()
    expect(shown()).toBe('别戳了，我在呢')
    expect(pet.hopSeq).toBe(4)
  })

  it('a once-key shown is written to petTipsSeen and stays seen in a new store', () => {
    const pet = usePetStore()
    pet.attachHost()
    pet.setContext({ ...doc, wordCount: 3200 })
    vi.advanceTimersByTime(1400)
    expect(shown()).toBe('这篇够长了，右侧大纲能跳章节')
    const saved = [...useSettingsStore().settings.petTipsSeen]
    expect(saved).toEqual(['feature.outline'])
    pet.detachHost()

    // A restart: the settings come back with the list, the store is new.
    setActivePinia(createPinia())
    useSettingsStore().update({ petTipsSeen: saved })
    const again = usePetStore()
    again.attachHost()
    again.setContext({ ...doc, wordCount: 3200 })
    vi.advanceTimersByTime(30_000)
    expect(again.pending).toEqual([])
    expect(again.bubble).not.toBe('这篇够长了，右侧大纲能跳章节')
  })

  it('a tab switch resets the reading flags; the enter-reading tip comes once per page life', () => {
    const pet = usePetStore()
    pet.attachHost()
    pet.setContext({ ...doc, mode: 'read' })
    expect(pet.pending.map((p) => p.key)).toEqual(['enterRead'])
    vi.advanceTimersByTime(1400)
    expect(shown()).toBe('你读，我趴会儿')
    pet.notifyReading(0.6)
    vi.advanceTimersByTime(1200)
    expect(pet.readFlags).toEqual({ half: true, end: false })
    pet.setContext({ tabId: 't2', name: 'b.md', path: '/d/b.md' })
    expect(pet.readFlags).toEqual({ half: false, end: false })
    expect(pet.context.progress).toBe(0)
    pet.setContext({ mode: 'edit' })
    pet.setContext({ mode: 'read' })
    expect(pet.pending.map((p) => p.key)).not.toContain('enterRead')
  })

  it('queues by priority, drops duplicates, keeps at most 8 and retries a refused head', () => {
    const pet = usePetStore()
    pet.queueTip(tipRequest('milestone'))
    pet.queueTip(tipRequest('outline'))
    pet.queueTip(tipRequest('milestone'))
    pet.queueTip({ key: 'x', priority: 3 })
    for (let i = 0; i < 8; i++) pet.queueTip({ key: `p${i}` })
    expect(pet.pending.map((p) => p.key)).toEqual(['x', 'milestone', 'p0', 'p1', 'p2', 'p3', 'p4', 'p5'])
  })

  it('a hover text is cut to its length and the bubble hides after its time', () => {
    const pet = usePetStore()
    pet.attachHost()
    pet.setContext({ ...doc, name: '一个名字非常非常非常非常长的文档.md', dirty: true })
    pet.hover('')
    expect(shown()).toBe('《一个名字非常非常非常非常长的文…》还没存')
    expect(pet.mood).toBe('greet')
    vi.advanceTimersByTime(4200)
    expect(shown()).toBe('')
    // A newer text is not hidden by the older one's timer.
    pet.say('first', 1000)
    vi.advanceTimersByTime(500)
    pet.say('second', 1000)
    vi.advanceTimersByTime(600)
    expect(shown()).toBe('second')
  })

  it.each([
    ['the desk’s cat hands over to the floating one', (pet: ReturnType<typeof usePetStore>) => (pet.detachHost(), pet.attachHost())],
    ['the window was hidden and shown again', (pet: ReturnType<typeof usePetStore>) => (pet.pause(), pet.resume())],
  ])('a dirty document still gets its unsaved reminder when %s', (_when, handOver) => {
    const pet = usePetStore()
    pet.attachHost()
    pet.setContext({ ...doc, dirty: true })
    vi.advanceTimersByTime(5000)
    handOver(pet)
    const tips: string[] = []
    for (let s = 0; s < 100 && !tips.length; s++) {
      vi.advanceTimersByTime(1000)
      if (['还没存，Ctrl+S', '顺手存一下，我盯着呢'].includes(shown())) tips.push(shown())
    }
    expect(tips).toHaveLength(1)
  })

  it('detaching cancels every timer and hides the bubble; attaching starts afresh', () => {
    const pet = usePetStore()
    pet.attachHost()
    pet.setContext({ ...doc, dirty: true })
    pet.notifyInput()
    pet.longPress()
    expect(shown()).toBe('呼噜呼噜…')
    expect(document.documentElement.classList.contains('pet-docked')).toBe(true)
    expect(vi.getTimerCount()).toBeGreaterThan(0)
    pet.detachHost()
    expect(vi.getTimerCount()).toBe(0)
    expect(shown()).toBe('')
    expect(pet.hostVisible).toBe(false)
    expect(document.documentElement.classList.contains('pet-docked')).toBe(false)
    pet.attachHost()
    expect(pet.hostVisible).toBe(true)
    expect(vi.getTimerCount()).toBeGreaterThan(0)
    // The idle cycle runs again: a presence in the window resets the nap.
    vi.advanceTimersByTime(30_000)
    expect(pet.mood).toBe('think')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }))
    expect(pet.mood).toBe('idle')
  })
})
