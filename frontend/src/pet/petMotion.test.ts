import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { BLINK_MS, BLINK_PERIOD_MS, BREATH_STEPS, breathTransform, startPetMotion } from './petMotion'

let visibility: DocumentVisibilityState = 'visible'
Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility })
function setVisibility(next: DocumentVisibilityState): void {
  visibility = next
  document.dispatchEvent(new Event('visibilitychange'))
}

const body = document.createElement('span')
const eyes = document.createElement('img')
let breathMs = 4600
let stop: (() => void) | null = null

// The changes of the body's pose and of the eyes over `ms`, each as (time, new value).
function record(ms: number): { poses: Array<[number, string]>; eyes: Array<[number, string]> } {
  const out = { poses: [] as Array<[number, string]>, eyes: [] as Array<[number, string]> }
  let [pose, open] = [body.style.transform, eyes.style.opacity]
  for (let t = 1; t <= ms; t++) {
    vi.advanceTimersByTime(1)
    if (body.style.transform !== pose) out.poses.push([t, (pose = body.style.transform)])
    if (eyes.style.opacity !== open) out.eyes.push([t, (open = eyes.style.opacity)])
  }
  return out
}

beforeEach(() => {
  vi.useFakeTimers()
  visibility = 'visible'
  breathMs = 4600
  body.style.transform = ''
  eyes.style.opacity = ''
  stop = startPetMotion({ body: () => body, eyes: () => eyes, breathMs: () => breathMs })
})
afterEach(() => {
  stop?.()
  vi.useRealTimers()
})

describe('the mascot breathing', () => {
  it('rises to its fullest pose half-way through a breath and is back at rest after one', () => {
    expect(breathTransform(0)).toBe('')
    expect(breathTransform(BREATH_STEPS / 2)).toBe('translateY(-1.4px) rotate(0.6deg) scale(1.008, 1.016)')
    // Rising and falling mirror each other; every pose lifts the body less than 2 px.
    for (let k = 1; k < BREATH_STEPS; k++) {
      expect(breathTransform(k)).toBe(breathTransform(BREATH_STEPS - k))
      expect(Number(/translateY\((-?[\d.]+)px\)/.exec(breathTransform(k))![1])).toBeGreaterThan(-2)
    }
    expect(breathTransform(BREATH_STEPS)).toBe('')
  })

  it('draws a few held poses per breath, not a frame each, at the pace of the mood', () => {
    const { poses } = record(4600)
    expect(poses.map(([t]) => t)).toEqual(Array.from({ length: BREATH_STEPS }, (_, k) => ((k + 1) * 4600) / BREATH_STEPS))
    expect(poses.at(-1)![1]).toBe('')
    expect(new Set(poses.map(([, pose]) => pose)).size).toBe(BREATH_STEPS / 2 + 1)

    breathMs = 7200
    const slower = record(2 * 7200).poses.map(([t]) => t)
    const gaps = slower.slice(2).map((t, i) => t - slower[i + 1])
    expect(new Set(gaps)).toEqual(new Set([7200 / BREATH_STEPS]))
  })

  it('blinks for a moment about once a period, closing the eyes on a change of pose', () => {
    const pause = 4600 / BREATH_STEPS
    const closeAt = Math.ceil((BLINK_PERIOD_MS - pause / 2) / pause) * pause
    const { poses, eyes } = record(2 * closeAt + BLINK_MS)
    expect(eyes).toEqual([
      [closeAt, '1'],
      [closeAt + BLINK_MS, ''],
      [2 * closeAt, '1'],
      [2 * closeAt + BLINK_MS, ''],
    ])
    expect(Math.abs(closeAt - BLINK_PERIOD_MS)).toBeLessThan(pause)
    // The window is drawn at each pose and once more as the eyes open, no more.
    const drawings = new Set([...poses, ...eyes].map(([t]) => t))
    expect(drawings.size).toBe(poses.length + 2)
  })

  it('draws nothing while the window is hidden, rests the body, and takes up again when shown', () => {
    vi.advanceTimersByTime(3 * (4600 / BREATH_STEPS))
    expect(body.style.transform).not.toBe('')
    setVisibility('hidden')
    expect(body.style.transform).toBe('')
    expect(record(3 * BLINK_PERIOD_MS)).toEqual({ poses: [], eyes: [] })
    setVisibility('visible')
    const shown = record(2 * BLINK_PERIOD_MS)
    expect(shown.poses.length).toBeGreaterThan(BREATH_STEPS)
    expect(shown.eyes.length).toBe(2)
  })

  it('stops for good and leaves the body at rest', () => {
    vi.advanceTimersByTime(2 * (4600 / BREATH_STEPS))
    stop!()
    stop = null
    expect(body.style.transform).toBe('')
    expect(vi.getTimerCount()).toBe(0)
    setVisibility('visible')
    expect(vi.getTimerCount()).toBe(0)
  })
})
