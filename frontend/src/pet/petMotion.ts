// The mascot's idle motion: its breathing (a lift of under 2 px, a slight turn and stretch, rising
// and falling once per breath) and its blink, drawn from timers as a few held poses. The same look
// as CSS animations keeps WebKit sampling them every frame, steps or not, which cost a few per cent
// of a core while nothing else happens; from timers the page is drawn only when the pose changes,
// and not at all while the window is hidden. Hops and shakes stay CSS animations on the body:
// they are short, and while one runs it overrides the breathing pose.

// Poses per breath (rise and fall together).
export const BREATH_STEPS = 8
export const BLINK_PERIOD_MS = 5200
// The eyes close from 93 % to 95.5 % of each blink period.
export const BLINK_AT_MS = Math.round(BLINK_PERIOD_MS * 0.93)
export const BLINK_MS = Math.round(BLINK_PERIOD_MS * 0.025)

// The body's pose at `step` of a breath: at rest at step 0, fully drawn in half-way through.
export function breathTransform(step: number): string {
  const lift = (1 - Math.cos((2 * Math.PI * (step % BREATH_STEPS)) / BREATH_STEPS)) / 2
  if (lift < 1e-6) return ''
  const n = (v: number) => Number(v.toFixed(4))
  return `translateY(${n(-1.4 * lift)}px) rotate(${n(0.6 * lift)}deg) scale(${n(1 + 0.008 * lift)}, ${n(1 + 0.016 * lift)})`
}

export interface PetMotionTarget {
  body: () => HTMLElement | null
  // The closed-eyes picture, absent in moods that show their own eyes.
  eyes: () => HTMLElement | null
  // The length of one breath now (the mood sets it).
  breathMs: () => number
}

// Starts the breathing and the blink; answers the function that stops them and leaves the body at rest.
export function startPetMotion(target: PetMotionTarget): () => void {
  let breathTimer: ReturnType<typeof setTimeout> | undefined
  let blinkTimer: ReturnType<typeof setTimeout> | undefined
  let step = 0

  function setPose(next: number): void {
    step = next % BREATH_STEPS
    const body = target.body()
    if (body) body.style.transform = breathTransform(step)
  }
  function setEyes(closed: boolean): void {
    const eyes = target.eyes()
    if (eyes) eyes.style.opacity = closed ? '1' : ''
  }
  function breathe(): void {
    setPose(step + 1)
    breathTimer = setTimeout(breathe, target.breathMs() / BREATH_STEPS)
  }
  function blink(): void {
    setEyes(true)
    blinkTimer = setTimeout(() => {
      setEyes(false)
      blinkTimer = setTimeout(blink, BLINK_PERIOD_MS - BLINK_MS)
    }, BLINK_MS)
  }
  function run(): void {
    breathTimer = setTimeout(breathe, target.breathMs() / BREATH_STEPS)
    blinkTimer = setTimeout(blink, BLINK_AT_MS)
  }
  function halt(): void {
    clearTimeout(breathTimer)
    clearTimeout(blinkTimer)
    breathTimer = blinkTimer = undefined
    setPose(0)
    setEyes(false)
  }
  const onVisibility = () => {
    halt()
    if (document.visibilityState !== 'hidden') run()
  }

  document.addEventListener('visibilitychange', onVisibility)
  if (document.visibilityState !== 'hidden') run()
  return () => {
    document.removeEventListener('visibilitychange', onVisibility)
    halt()
  }
}
