// The mascot's idle motion: its breathing (a lift of under 2 px, a slight turn and stretch, rising
// and falling once per breath) and its blink, drawn from one timer as a few held poses. The same
// look as CSS animations keeps WebKit sampling them every frame, steps or not, which cost a few per
// cent of a core while nothing else happens; from a timer the page is drawn only when the pose
// changes, and not at all while the window is hidden. Each drawing costs the window a repaint
// however small the change, so the poses are as few as keep the breath smooth at this lift, and
// the eyes close on a change of pose rather than on a drawing of their own. Hops and shakes stay
// CSS animations on the body: they are short, and while one runs it overrides the breathing pose.

// Poses per breath (rise and fall together).
export const BREATH_STEPS = 4
// The eyes close about once in this time, on the first change of pose due after it.
export const BLINK_PERIOD_MS = 5200
export const BLINK_MS = 130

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
  let sinceBlink = 0

  function setPose(next: number): void {
    step = next % BREATH_STEPS
    const body = target.body()
    if (body) body.style.transform = breathTransform(step)
  }
  function setEyes(closed: boolean): void {
    const eyes = target.eyes()
    if (eyes) eyes.style.opacity = closed ? '1' : ''
  }
  function breathe(pause: number): void {
    setPose(step + 1)
    sinceBlink += pause
    if (sinceBlink > BLINK_PERIOD_MS - pause / 2) {
      sinceBlink = 0
      setEyes(true)
      blinkTimer = setTimeout(() => setEyes(false), BLINK_MS)
    }
    run()
  }
  function run(): void {
    const pause = target.breathMs() / BREATH_STEPS
    breathTimer = setTimeout(() => breathe(pause), pause)
  }
  function halt(): void {
    clearTimeout(breathTimer)
    clearTimeout(blinkTimer)
    breathTimer = blinkTimer = undefined
    sinceBlink = 0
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
