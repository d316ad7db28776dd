// The desk mascot's tip engine: its mood, the speech bubble, and which tip may show when. The
// main screen feeds it the active document; the view forwards gestures. It acts only while a
// view is shown (between attachHost and detachHost) and pauses while the page is hidden.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { useI18n } from '@/i18n'
import { useSettingsStore } from '@/stores/settings'
import { nextRemindSlot, type SlotKind } from './schedule'
import { type BubbleKind, type Mood, type TipKey, type TipRequest, tipRequest } from './tips'

export const NAP_MS = 30_000
export const SLEEPY_MS = 270_000
export const TYPING_MOOD_MS = 6_000
export const READ_MOOD_MS = 8_000
export const EYE_REST_MS = 480_000
export const FEATURE_GAP_MS = 600_000
export const TIP_GAP_MS: Readonly<Record<string, number>> = { quiet: 180_000, normal: 60_000, chatty: 45_000 }
const QUIET_MS = 30 * 60_000
const STUCK_CHECK_MS = 90_000
const STUCK_IDLE_MS = 120_000
const WRITE_STRETCH_MS = 25 * 60_000
const WRITE_IDLE_MS = 10 * 60_000
const PENDING_MAX = 8
const RETRY_MS = 20_000
const REMIND_GAP_MS = 90_000
const SLOT_LATE_MS = 120_000
const PRESS_WINDOW_MS = 1300
const HOVER_GAP_MS = 900

export interface PetContext {
  tabId: string
  hasDoc: boolean
  name: string
  path: string
  mode: string
  dirty: boolean
  autoSave: boolean
  hasPath: boolean
  wordCount: number
  heading: string
  progress: number
}

const emptyContext = (): PetContext => ({
  tabId: '', hasDoc: false, name: '', path: '', mode: 'edit', dirty: false,
  autoSave: false, hasPath: false, wordCount: 0, heading: '', progress: 0,
})

const keyOf = (c: PetContext) => `${c.tabId}|${c.path}|${c.name}`

// Keeps the first length − 1 characters and adds "…" when the text is longer.
export function ellipsize(text: string, length: number): string {
  const chars = Array.from(text)
  return chars.length > length ? `${chars.slice(0, length - 1).join('')}…` : text
}

type TimerName =
  | 'bubble' | 'mood' | 'nap' | 'sleepy' | 'stuck' | 'eyeRest' | 'readProgress' | 'previewBar'
  | 'typing' | 'flush' | 'lean' | 'quiet' | 'write25' | 'unsaved' | 'schedule'

const SLOT_POOLS: Record<SlotKind, string> = { half: 'pet.reminds', lunch: 'pet.lunch', offwork: 'pet.offwork' }

export const usePetStore = defineStore('pet', () => {
  const { t, tList } = useI18n()
  const settings = useSettingsStore()

  const mood = ref<Mood>('idle')
  const bubble = ref('')
  const bubbleKind = ref<BubbleKind>('info')
  const hopSeq = ref(0)
  const lean = ref<-1 | 0 | 1>(0)
  const quietUntil = ref(0)
  const quietActive = ref(false)
  const hostVisible = ref(false)
  const blocked = ref(false)
  const context = ref<PetContext>(emptyContext())
  const docKey = ref('')
  const readFlags = ref({ half: false, end: false })
  const wordBucket = ref(0)
  const manualSaves = ref(0)
  const lastTipAt = ref(0)
  const lastFeatureAt = ref(0)
  const moodLockUntil = ref(0)
  const cooldowns = ref<Record<string, number>>({})
  const seen = ref<string[]>([...settings.settings.petTipsSeen])
  const pending = ref<TipRequest[]>([])

  // Each kind of timer has at most one pending instance; scheduling again replaces it. Keys and
  // pointer moves push some of them back many times a second: a timer already set to fire no
  // later than the new time is kept and, when it fires early, waits out the rest, so pushing one
  // back costs no clearing and setting of a browser timer.
  interface Timer { id: ReturnType<typeof setTimeout>; firesAt: number; dueAt: number; fn: () => void }
  const timers = new Map<TimerName, Timer>()
  let attached = 0
  // The last edit: read by the timers, written at every key (no reactive write per key).
  let lastInputAt = 0
  let bubbleSeq = 0
  let writeStart = 0
  let enterReadGiven = false
  let lastRemindAt = 0
  let presses: number[] = []
  let lastHoverAt = 0
  const lastPick = new Map<string, number>()

  const now = () => Date.now()
  const pageHidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden'
  const locked = () => now() < moodLockUntil.value
  const quietRunning = () => now() < quietUntil.value
  const level = () => settings.settings.petTipsLevel

  function later(name: TimerName, ms: number, fn: () => void): void {
    const dueAt = now() + ms
    const timer = timers.get(name)
    if (timer && timer.firesAt <= dueAt) {
      timer.dueAt = dueAt
      timer.fn = fn
      return
    }
    if (timer) clearTimeout(timer.id)
    arm(name, dueAt, fn)
  }
  function arm(name: TimerName, dueAt: number, fn: () => void): void {
    const firesAt = Math.max(dueAt, now())
    const id = setTimeout(() => fire(name, id), firesAt - now())
    timers.set(name, { id, firesAt, dueAt, fn })
  }
  function fire(name: TimerName, id: ReturnType<typeof setTimeout>): void {
    const timer = timers.get(name)
    if (timer?.id !== id) return
    if (now() < timer.dueAt) return arm(name, timer.dueAt, timer.fn)
    timers.delete(name)
    timer.fn()
  }
  function cancel(...names: TimerName[]): void {
    for (const name of names) {
      const timer = timers.get(name)
      if (!timer) continue
      clearTimeout(timer.id)
      timers.delete(name)
    }
  }
  function cancelAll(): void {
    for (const timer of timers.values()) clearTimeout(timer.id)
    timers.clear()
  }

  // --- Bubble and reactions ---

  function say(text: string, ms = 4200, kind: BubbleKind = 'info'): void {
    if (!text) return
    bubble.value = text
    bubbleKind.value = kind
    const seq = ++bubbleSeq
    later('bubble', ms, () => {
      if (seq === bubbleSeq) bubble.value = ''
    })
  }

  function dismissBubble(): void {
    bubbleSeq++
    cancel('bubble')
    bubble.value = ''
  }

  function react(next: Mood, ms = 2200, lock = true): void {
    mood.value = next
    if (lock) moodLockUntil.value = now() + ms
    later('mood', ms, () => {
      if (mood.value === next) mood.value = 'idle'
    })
  }

  function hop(): void {
    hopSeq.value++
  }

  function fillParams(text: string, params?: TipRequest['params']): string {
    return params ? text.replace(/\{(\w+)\}/g, (all, name: string) => (name in params ? String(params[name]) : all)) : text
  }

  // A random line of a pool, never the same index twice in a row.
  function pickPool(key: string, params?: TipRequest['params']): string {
    const list = tList(key)
    if (list.length === 0) return ''
    let index = Math.floor(Math.random() * list.length)
    if (list.length > 1 && index === lastPick.get(key)) index = (index + 1) % list.length
    lastPick.set(key, index)
    return fillParams(list[index], params)
  }

  function tipText(key: string, params?: TipRequest['params']): string {
    const picked = pickPool(`pet.tips.${key}`, params)
    if (picked) return picked
    const full = `pet.tips.${key}`
    const plain = t(full, params)
    return plain === full ? '' : plain
  }

  // --- Tips ---

  function queueTip(request: TipRequest): void {
    if (request.onceKey && seen.value.includes(request.onceKey)) return
    if (pending.value.some((p) => p.key === request.key && p.onceKey === request.onceKey)) return
    const priority = request.priority ?? 2
    const queue = [...pending.value]
    let at = queue.findIndex((p) => (p.priority ?? 2) < priority)
    if (at < 0) at = queue.length
    queue.splice(at, 0, request)
    if (queue.length > PENDING_MAX) queue.pop()
    pending.value = queue
    later('flush', 1400, flushPending)
  }

  function queue(key: TipKey, params?: TipRequest['params']): void {
    queueTip(tipRequest(key, params))
  }

  function flushPending(): void {
    if (pending.value.length === 0 || !hostVisible.value || pageHidden() || blocked.value) return
    if (now() - lastInputAt < 1600) return
    const [first, ...rest] = pending.value
    if ((first.priority ?? 2) < 3 && (level() === 'quiet' || quietRunning())) {
      pending.value = rest
      if (rest.length > 0) later('flush', RETRY_MS, flushPending)
      return
    }
    pending.value = rest
    if (!emitTip(first)) pending.value = [first, ...pending.value]
    if (pending.value.length > 0) later('flush', RETRY_MS, flushPending)
  }

  function emitTip(request: TipRequest): boolean {
    const p = request.priority ?? 2
    const at = now()
    if (!hostVisible.value || pageHidden()) return false
    if (p < 3 && (blocked.value || level() === 'quiet' || at < quietUntil.value || at - lastInputAt < 1500)) return false
    if (request.onceKey && seen.value.includes(request.onceKey)) return false
    if ((cooldowns.value[request.key] ?? 0) > at) return false
    const gap = request.minGapMs ?? (p >= 3 ? 0 : (TIP_GAP_MS[level()] ?? TIP_GAP_MS.normal))
    if (p < 3 && at - lastTipAt.value < gap) return false
    if (p === 1 && at - lastFeatureAt.value < FEATURE_GAP_MS) return false
    const text = tipText(request.key, request.params)
    if (!text) return false
    lastTipAt.value = at
    cooldowns.value = { ...cooldowns.value, [request.key]: at + (request.cooldownMs ?? 30 * 60_000) }
    if (p === 1) lastFeatureAt.value = at
    if (request.onceKey) markSeen(request.onceKey)
    say(text, request.ms ?? 4200, request.kind ?? 'info')
    if (request.mood) react(request.mood, Math.min(request.ms ?? 3600, 5200), request.mood === 'alert')
    return true
  }

  function emit(key: TipKey, params?: TipRequest['params']): boolean {
    return emitTip(tipRequest(key, params))
  }

  function markSeen(onceKey: string): void {
    if (seen.value.includes(onceKey)) return
    seen.value = [...seen.value, onceKey]
    settings.update({ petTipsSeen: [...seen.value] })
  }

  // --- Idle cycle ---

  function resetNap(): void {
    cancel('sleepy', 'stuck')
    if (!hostVisible.value || pageHidden()) return cancel('nap')
    const c = context.value
    if (!c.hasDoc) {
      later('nap', NAP_MS, () => {
        if (mood.value === 'idle' && !locked()) mood.value = 'sleepy'
      })
      return
    }
    later('nap', NAP_MS, () => {
      if (mood.value === 'idle' && !locked() && context.value.mode !== 'read') mood.value = 'think'
      later('stuck', STUCK_CHECK_MS, maybeStuck)
      later('sleepy', SLEEPY_MS, () => {
        if (mood.value === 'idle' || mood.value === 'think') mood.value = 'sleepy'
      })
    })
    if (c.mode === 'read' && !timers.has('eyeRest')) {
      later('eyeRest', EYE_REST_MS, () => {
        if (context.value.mode === 'read') emit('eyeRest')
      })
    }
  }

  // Only during a writing stretch: a document opened and never typed in is not "stuck".
  function maybeStuck(): void {
    const c = context.value
    if (!c.hasDoc || c.mode === 'read' || writeStart === 0) return
    if (typeof document !== 'undefined' && !document.hasFocus()) return
    if (now() - lastInputAt >= STUCK_IDLE_MS) emit('stuck')
  }

  function notePresence(): void {
    if (mood.value === 'sleepy' || mood.value === 'think') mood.value = 'idle'
    resetNap()
    later('flush', 1400, flushPending)
  }

  // --- Writing ---

  function notifyInput(): void {
    lastInputAt = now()
    const c = context.value
    if (!c.hasDoc) {
      resetNap()
      return
    }
    if (!locked() && c.mode !== 'read') {
      if (mood.value !== 'focus') mood.value = 'focus'
      later('typing', TYPING_MOOD_MS, () => {
        if (mood.value === 'focus') mood.value = 'idle'
        flushPending()
      })
    }
    if (writeStart === 0) {
      writeStart = now()
      queue('startWrite')
      later('write25', WRITE_STRETCH_MS, onWriteStretch)
    }
    resetNap()
  }

  function onWriteStretch(): void {
    if (!context.value.hasDoc) return
    if (now() - lastInputAt > WRITE_IDLE_MS) {
      writeStart = 0
      return
    }
    emit('write25')
    writeStart = now()
    later('write25', WRITE_STRETCH_MS, onWriteStretch)
  }

  function scheduleDirty(): void {
    const c = context.value
    if (c.autoSave && c.hasPath) return
    const delay = c.hasPath ? 90_000 : 60_000
    const check = () => {
      const cur = context.value
      if (!cur.dirty) return
      if (now() - lastInputAt >= 3000) emit(cur.hasPath ? 'unsaved' : 'untitled')
      else later('unsaved', delay, check)
    }
    later('unsaved', delay, check)
  }

  // --- Document context ---

  function resetDoc(words: number): void {
    cancel('unsaved', 'write25', 'readProgress', 'eyeRest', 'previewBar')
    pending.value = []
    readFlags.value = { half: false, end: false }
    wordBucket.value = Math.floor(words / 500)
    manualSaves.value = 0
    writeStart = 0
    if (mood.value !== 'alert') mood.value = 'idle'
    dismissBubble()
  }

  function setContext(partial: Partial<PetContext>): void {
    const before = context.value
    const next = { ...before, ...partial }
    const key = keyOf(next)
    const sameDoc = key === docKey.value
    if (!sameDoc) {
      // The new document's own heading and progress, when given, are kept.
      next.heading = partial.heading ?? ''
      next.progress = partial.progress ?? 0
      resetDoc(next.wordCount)
    }
    context.value = next
    docKey.value = key
    if (before.mode !== 'read' && next.mode === 'read' && next.hasDoc) enterRead()
    else if (before.mode === 'read' && next.mode !== 'read') leaveRead()
    const wasDirty = sameDoc && before.dirty
    if (next.dirty && !wasDirty) scheduleDirty()
    else if (!next.dirty && wasDirty) cancel('unsaved')
    if (sameDoc) {
      const bucket = Math.floor(next.wordCount / 500)
      if (bucket > wordBucket.value) {
        wordBucket.value = bucket
        if (next.dirty) queue('milestone')
      }
    }
    if (next.hasDoc && next.wordCount >= 3000 && !seen.value.includes('feature.outline')) queue('outline')
    resetNap()
  }

  function setHeading(heading: string): void {
    context.value = { ...context.value, heading }
  }

  // --- Reading ---

  function enterRead(): void {
    if (mood.value !== 'alert') mood.value = 'read'
    if (!enterReadGiven) {
      enterReadGiven = true
      queue('enterRead')
    }
    if (!seen.value.includes('feature.previewBar')) later('previewBar', 20_000, () => queue('previewBar'))
  }

  function leaveRead(): void {
    cancel('readProgress', 'eyeRest', 'previewBar', 'lean')
    lean.value = 0
    if (mood.value === 'read') mood.value = 'idle'
    resetNap()
  }

  function notifyReading(progress: number): void {
    const c = context.value
    if (!c.hasDoc || pageHidden()) return
    if (c.mode !== 'read' && now() - lastInputAt < 1500) return
    const moved = progress - c.progress
    if (Math.abs(moved) > 0.0015) {
      lean.value = moved > 0 ? 1 : -1
      later('lean', 460, () => (lean.value = 0))
    }
    context.value = { ...c, progress }
    if (mood.value !== 'alert') {
      if (!locked()) mood.value = 'read'
      later('mood', READ_MOOD_MS, () => {
        if (mood.value === 'read') mood.value = 'idle'
      })
    }
    resetNap()
    later('readProgress', 1200, () => {
      const p = context.value.progress
      if (p >= 0.95) {
        if (!readFlags.value.end) {
          readFlags.value = { ...readFlags.value, end: true }
          queue('readEnd')
        }
      } else if (p >= 0.5 && !readFlags.value.half) {
        readFlags.value = { ...readFlags.value, half: true }
        queue('readHalf')
      }
    })
  }

  // --- Saving, exporting and the main screen's events ---

  function notifySaved(auto: boolean): void {
    context.value = { ...context.value, dirty: false }
    cancel('unsaved')
    if (auto) {
      if (mood.value !== 'alert') react('happy', 1100, false)
      return
    }
    manualSaves.value++
    react('happy', 1900)
    hop()
    if (manualSaves.value === 3 && !context.value.autoSave) queue('autoSave')
  }

  function notifySaveError(kind: 'encoding' | 'other'): void {
    emit(kind === 'encoding' ? 'saveFailEncoding' : 'saveFail')
  }

  function notifyExport(kind: string): void {
    react('happy', 1800)
    hop()
    queue('exportDone', { kind })
  }

  function notifyTabs(count: number): void {
    if (count >= 3) queue('tabs', { n: count })
  }

  function notifyFullscreen(): void {
    queue('fullscreen')
  }

  function noteFocusMode(on: boolean): void {
    react('happy', 2000)
    say(t(on ? 'pet.focusOn' : 'pet.focusOff'), 2600, 'ok')
  }

  function noteBackTop(): void {
    say(t('pet.topDone'), 2200, 'ok')
  }

  // --- Quiet period and dialogs ---

  function openQuiet(ms = QUIET_MS): void {
    quietUntil.value = now() + ms
    quietActive.value = true
    later('quiet', ms, () => (quietActive.value = false))
    dismissBubble()
    say(t('pet.quietOn'), 2600, 'ok')
  }

  function resumeTalk(): void {
    quietUntil.value = 0
    quietActive.value = false
    cancel('quiet')
    say(t('pet.quietOff'), 2200, 'ok')
  }

  function toggleQuiet(): void {
    if (quietRunning()) resumeTalk()
    else openQuiet()
  }

  function setBlocked(flag: boolean): void {
    const was = blocked.value
    blocked.value = flag
    if (was && !flag) later('flush', 800, flushPending)
  }

  // --- Pointer ---

  function hoverText(continueName: string): string {
    const c = context.value
    if (c.hasDoc && c.mode === 'read' && c.heading) return t('pet.hoverRead', { heading: ellipsize(c.heading, 10) })
    if (c.hasDoc && c.dirty && !c.autoSave) return t('pet.hoverDirty', { name: ellipsize(c.name, 16) })
    if (c.hasDoc) {
      const n = c.wordCount.toLocaleString(document.documentElement.lang || 'zh-CN')
      return t('pet.hoverSaved', { name: ellipsize(c.name, 16), n })
    }
    return continueName ? t('pet.backTo', { name: ellipsize(continueName, 16) }) : t('pet.deskGreet')
  }

  function hover(continueName = ''): void {
    const at = now()
    if (at - lastHoverAt < HOVER_GAP_MS) return
    lastHoverAt = at
    resetNap()
    if (mood.value === 'alert') return
    cancel('mood')
    if (mood.value !== 'happy') mood.value = 'greet'
    say(hoverText(continueName), 4200)
  }

  function leave(): void {
    if (mood.value === 'alert') return
    if (mood.value === 'happy') {
      later('mood', 600, () => {
        if (mood.value === 'happy') mood.value = 'idle'
      })
      return
    }
    mood.value = 'idle'
    dismissBubble()
  }

  function socialLine(): string {
    const c = context.value
    const candidates: string[] = []
    if (c.hasDoc && c.dirty && !c.autoSave && c.mode !== 'read') candidates.push('pet.linesSave', 'pet.linesSave')
    if (c.hasDoc && c.mode === 'read') candidates.push('pet.linesRead', 'pet.linesRead')
    else if (c.hasDoc) candidates.push('pet.linesWrite', 'pet.linesWrite')
    candidates.push('pet.lines')
    const pool = candidates[Math.floor(Math.random() * candidates.length)]
    return pickPool(pool) || t('pet.deskGreet')
  }

  function press(): void {
    resetNap()
    const at = now()
    presses = presses.filter((p) => at - p < PRESS_WINDOW_MS)
    presses.push(at)
    if (presses.length >= 3) {
      presses = []
      react('happy', 2600)
      hop()
      say(t('pet.stopPoking'), 3000)
      return
    }
    react('happy', 2200)
    hop()
    say(socialLine(), 4200)
  }

  function longPress(): void {
    resetNap()
    react('happy', 2800)
    hop()
    say(t('pet.purr'), 3200, 'ok')
  }

  // --- Day schedule ---

  function scheduleRemind(): void {
    cancel('schedule')
    if (!hostVisible.value || pageHidden()) return
    const slot = nextRemindSlot(now())
    later('schedule', Math.max(1000, slot.at - now()), () => {
      if (now() - slot.at < SLOT_LATE_MS) fireSlot(slot.kind)
      scheduleRemind()
    })
  }

  // Reminders are not tips: no gap and no cooldown, but silent whenever the mascot should be.
  function fireSlot(kind: SlotKind): void {
    if (!hostVisible.value || pageHidden() || blocked.value || quietRunning() || level() === 'quiet') return
    if (lastRemindAt > 0 && now() - lastRemindAt < REMIND_GAP_MS) return
    lastRemindAt = now()
    say(pickPool(SLOT_POOLS[kind]) || t('pet.deskGreet'), 9000)
    react('greet', 3800)
  }

  // --- Host lifecycle ---

  const onActivity = () => notePresence()
  const onVisibility = () => (pageHidden() ? pause() : resume())

  function attachHost(): void {
    attached++
    if (attached > 1) return
    hostVisible.value = true
    seen.value = [...settings.settings.petTipsSeen]
    document.documentElement.classList.add('pet-docked')
    window.addEventListener('pointerdown', onActivity, true)
    window.addEventListener('wheel', onActivity, { capture: true, passive: true })
    window.addEventListener('keydown', onActivity, true)
    document.addEventListener('visibilitychange', onVisibility)
    if (quietRunning()) {
      quietActive.value = true
      later('quiet', quietUntil.value - now(), () => (quietActive.value = false))
    } else quietActive.value = false
    resetNap()
    scheduleRemind()
    // A detach took the unsaved reminder with every other timer (the desk's cat hands over to
    // the floating one as a restored document opens): a dirty document gets it again.
    if (context.value.dirty) scheduleDirty()
    later('flush', 900, flushPending)
  }

  function detachHost(): void {
    if (attached === 0) return
    attached--
    if (attached > 0) return
    hostVisible.value = false
    document.documentElement.classList.remove('pet-docked')
    window.removeEventListener('pointerdown', onActivity, true)
    window.removeEventListener('wheel', onActivity, true)
    window.removeEventListener('keydown', onActivity, true)
    document.removeEventListener('visibilitychange', onVisibility)
    cancelAll()
    dismissBubble()
    // With its timers gone a reaction would never end: the next attach starts from idle.
    if (mood.value !== 'alert') mood.value = 'idle'
    moodLockUntil.value = 0
  }

  function pause(): void {
    cancel('nap', 'sleepy', 'stuck', 'eyeRest', 'write25', 'unsaved', 'schedule')
  }

  function resume(): void {
    resetNap()
    scheduleRemind()
    if (context.value.dirty) scheduleDirty()
    later('flush', 1200, flushPending)
  }

  return {
    mood, bubble, bubbleKind, hopSeq, lean, quietUntil, quietActive, hostVisible, blocked,
    context, docKey, readFlags, wordBucket, manualSaves,
    lastTipAt, lastFeatureAt, moodLockUntil, cooldowns, seen, pending,
    say, dismissBubble, react, hop, queueTip, emitTip, flushPending,
    attachHost, detachHost, pause, resume,
    setContext, setHeading, notifyInput, notifyReading, notifySaved, notifySaveError, notifyExport,
    notifyTabs, notifyFullscreen, noteFocusMode, noteBackTop, setBlocked,
    hover, leave, press, longPress, toggleQuiet, openQuiet, resumeTalk,
  }
})
